#pragma once
// The splitter's cue sheets: reading the one a side is cut by, with its
// faults as the splitter reports them, and the sheet of the tracks a split
// found. Main thread; any thread would do.

#include "CueSheet.h"
#include "SplitConfig.h"
#include "SplitJob.h"

namespace kavoth::split {

class CueSheetFile {
public:
    CueSheetFile() = delete;

    // Throws SplitError (kExitSheet) when the sheet cannot be read or is
    // malformed, naming the sheet and the line.
    static CueSheet Read(const QString& path);
    // A fault of the sheet at `path` as the splitter reports it.
    static SplitError Error(const QString& path, const CueError& error);
    // The sheet's source data, where the command line gave none.
    static void TakeSourceData(const CueSheet& sheet, SplitConfig& config);
    // The tracks `outcome` found in the input `config` names, as a sheet
    // beside it.
    static CueSheet Of(const SplitConfig& config, const SplitOutcome& outcome);
};

} // namespace kavoth::split
