#pragma once
// The recorder's command line. The window needs none and reads none: these
// are the options a program is expected to answer on a terminal, read before
// the application object (and with it the display) exists. The toolkit's own
// options pass through to the application object.
//
// Pure: callable from any thread.

#include "cli/CommandLine.h"

#include <QString>
#include <QStringList>

namespace kavoth {

class RecorderCommandLine {
public:
    using Action = cli::CommandLine::Action;

    struct Result {
        Action action = Action::Error;
        bool verbose = false; // show the sound libraries' messages
        QString error;        // for Action::Error: what is wrong, in one sentence
    };

    RecorderCommandLine() = delete;

    // `arguments` with the program's name first.
    static Result Parse(const QStringList& arguments);
    static QString HelpText();

    // For every action but Run: prints the help, the version or the usage
    // error and returns the exit status.
    static int Answer(const Result& result);
};

} // namespace kavoth
