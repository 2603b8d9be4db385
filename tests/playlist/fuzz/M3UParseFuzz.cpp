// Any bytes parse into blocks whose written form reads back to the same
// entries and lines (a Year of "0" comes back empty, as the format says).
#include "playlist/M3UFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList lines;
    TM3UList entries;
    M3UFile::Parse(bytes, lines, entries);
    if (lines.size() != entries.Count()) {
        std::abort();
    }

    QByteArray written;
    for (int i = 0; i < entries.Count(); ++i) {
        written += M3UFile::Block(lines.at(i), *entries.Items(i));
    }
    QStringList lines2;
    TM3UList entries2;
    M3UFile::Parse(written, lines2, entries2);
    if (lines2 != lines || entries2.Count() != entries.Count()) {
        std::abort();
    }
    for (int i = 0; i < entries.Count(); ++i) {
        TM3UData expected = *entries.Items(i);
        if (expected.Year() == "0") {
            expected.SetYear(QString());
        }
        if (!(*entries2.Items(i) == expected)) {
            std::abort();
        }
    }
    return 0;
}
