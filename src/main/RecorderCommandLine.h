#pragma once
// The recorder's command line. The window needs none and reads none: these
// are the options a program is expected to answer on a terminal, read before
// the application object (and with it the display) exists. The toolkit's own
// options pass through to the application object.
//
// Pure: callable from any thread (DeviceListText asks the sound system it
// is given, on that system's thread).

#include "cli/CommandLine.h"

namespace kavoth::audio {
class SoundSystem;
}

#include <QString>
#include <QStringList>

namespace kavoth {

class RecorderCommandLine {
public:
    using Action = cli::CommandLine::Action;

    struct Result {
        Action action = Action::Error;
        bool verbose = false;     // show the sound libraries' messages
        bool listDevices = false; // print the sound devices and end
        QString error;            // for Action::Error: what is wrong, in one sentence
    };

    RecorderCommandLine() = delete;

    // `arguments` with the program's name first.
    static Result Parse(const QStringList& arguments);
    static QString HelpText();

    // The devices as the Devices dialog lists them, under a line
    // "Input devices:" and a line "Output devices:", each device on a line
    // of its own: the name the settings store for it, a tab, what the dialog
    // shows. The default device comes first. Where the sound system names
    // no devices the stored name is the device's number.
    static QString DeviceListText(audio::SoundSystem& sound);

    // For every action but Run: prints the help, the version or the usage
    // error and returns the exit status.
    static int Answer(const Result& result);
};

} // namespace kavoth
