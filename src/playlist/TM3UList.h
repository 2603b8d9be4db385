#pragma once
// An owning list of playlist entries. A slot may be empty (nullptr); the
// file writer stops at the first empty slot.

#include "playlist/TM3UData.h"

#include <memory>
#include <vector>

class TM3UList {
public:
    TM3UList() = default;
    TM3UList(TM3UList&&) = default;
    TM3UList& operator=(TM3UList&&) = default;
    TM3UList(const TM3UList&) = delete;
    TM3UList& operator=(const TM3UList&) = delete;

    void Add(std::unique_ptr<TM3UData> entry);
    // Puts `entry` before the entry at `index` (at the end for Count()).
    // Throws std::out_of_range outside 0..Count().
    void Insert(int index, std::unique_ptr<TM3UData> entry);
    // The entry at `index`, still owned by the list; nullptr for an empty
    // slot. Throws std::out_of_range outside the list.
    TM3UData* Items(int index) const;
    // Destroys the entry at `index` and closes the gap. Throws
    // std::out_of_range outside the list.
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }

private:
    void CheckIndex(int index) const;

    std::vector<std::unique_ptr<TM3UData>> FItems;
};
