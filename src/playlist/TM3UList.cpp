/*
 * Keeps the entries in a vector of owning pointers and checks positions before touching it, since
 * indexing or erasing outside a vector is undefined behaviour.
 */
#include "playlist/TM3UList.h"

#include <stdexcept>
#include <string>

void TM3UList::Add(std::unique_ptr<TM3UData> entry) {
    FItems.push_back(std::move(entry));
}

void TM3UList::Insert(int index, std::unique_ptr<TM3UData> entry) {
    // Count() is a legal place to insert though no entry stands there: with three entries, 3
    // appends and 4 throws.
    if (index != Count()) {
        CheckIndex(index);
    }
    FItems.insert(FItems.begin() + index, std::move(entry));
}

TM3UData* TM3UList::Items(int index) const {
    CheckIndex(index);
    return FItems[static_cast<std::size_t>(index)].get();
}

void TM3UList::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

void TM3UList::Clear() {
    FItems.clear();
}

void TM3UList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
}
