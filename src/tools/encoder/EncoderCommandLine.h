#pragma once
// The encoder's command line. The recorder starts it without arguments; the
// options are for scripts and for a terminal. It is read before the
// application object (and with it the display) exists, so --help and
// --version are answered without one; the toolkit's own options pass through
// to the application object.
//
// Pure: callable from any thread.

#include "cli/CommandLine.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kavoth::encoder {

class EncoderCommandLine {
public:
    using Action = cli::CommandLine::Action;

    struct Result {
        Action action = Action::Error;
        std::optional<QString> playlist; // none: the recorder's last session
        bool exitWhenDone = false;       // end when every track is done, listing them
        QString error;                   // for Action::Error: what is wrong, in one sentence
    };

    EncoderCommandLine() = delete;

    // `arguments` with the program's name first.
    static Result Parse(const QStringList& arguments);
    static QString HelpText();

    // For every action but Run: prints the help, the version or the usage
    // error and returns the exit status.
    static int Answer(const Result& result);
};

} // namespace kavoth::encoder
