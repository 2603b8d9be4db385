#pragma once
// The splitter as a command: parses the arguments over the stored settings,
// runs the job with a progress bar on a terminal, prints the summary of the
// tracks found and answers the exit code. Main thread only.

#include "SplitConfig.h"

#include <QStringList>

#include <iosfwd>

namespace kavoth::split {

class SplitTool {
public:
    SplitTool() = delete;

    // `args` without the program name. The progress bar goes to `err` and
    // only when `terminal` is set.
    static int Run(const QStringList& args, std::ostream& out, std::ostream& err, bool terminal);

    // h:mm:ss.hh of a frame count.
    static QString FormatTime(std::int64_t frames, int sampleRate);
};

} // namespace kavoth::split
