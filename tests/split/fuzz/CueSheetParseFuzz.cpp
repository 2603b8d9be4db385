// Any bytes are refused with a CueError or parse into a sheet whose written
// form reads back to the same tracks at the same places; cutting a file of
// any length by it throws nothing but a CueError either.
#include "CueSheet.h"

#include <cstdint>
#include <cstdlib>

using kavoth::split::CueError;
using kavoth::split::CueSheet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CueSheet sheet;
    try {
        sheet = CueSheet::Parse(bytes);
    } catch (const CueError&) {
        return 0;
    }
    for (const int rate : {8000, 44100, 192000}) {
        const CueSheet back = CueSheet::Parse(sheet.Text(rate));
        if (back.tracks.size() != sheet.tracks.size()) {
            std::abort();
        }
        for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
            if (back.tracks[i].start != sheet.tracks[i].start ||
                back.tracks[i].number != sheet.tracks[i].number ||
                back.tracks[i].endSample != sheet.tracks[i].endSample) {
                std::abort();
            }
        }
        for (const std::int64_t frames :
             {std::int64_t{0}, std::int64_t{1} << 20, std::int64_t{1} << 40}) {
            try {
                const auto cuts = sheet.Cuts(rate, frames);
                for (const auto& cut : cuts) {
                    if (cut.start < 0 || cut.end > frames || cut.start >= cut.end) {
                        std::abort();
                    }
                }
            } catch (const CueError&) {
            }
        }
    }
    return 0;
}
