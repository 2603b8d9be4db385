#pragma once
// The sound libraries' own messages belong in a debug log, not on the user's
// terminal: on a machine without a sound card, or with a sound server, ALSA
// and JACK print dozens of lines about every device PortAudio probes while
// it starts. They go to the log category "kavoth.sound", which is silent
// unless asked for (the recorder's --verbose, or
// QT_LOGGING_RULES="kavoth.sound.debug=true").
//
// ALSA and JACK hand every message to a handler the program can set, for as
// long as the program runs (device probing, and every stream opened later).
// What PortAudio's host APIs print themselves has no handler; it is kept off
// the terminal by `Quietly` around the probing.
//
// Neither library is required: each is reached only when it is installed,
// through the dynamic loader, so the program neither links to nor needs it.
//
// Threads: Install and Quietly on the thread that starts PortAudio; the
// handlers run on whatever thread the library reports from, and do nothing
// but return while the log is silent.

#include <QLoggingCategory>

#include <functional>

namespace kavoth::audio {

Q_DECLARE_LOGGING_CATEGORY(lcSoundLibraries)

class SoundLibraryLog {
public:
    SoundLibraryLog() = delete;

    // Points ALSA's and JACK's message handlers at the log. Once per process;
    // later calls do nothing.
    static void Install();

    // Lets the libraries' messages through to standard error, each line
    // behind the category's name.
    static void ShowMessages();

    // Runs `probe`. While the log is silent, what it prints on standard
    // error goes nowhere; standard error is back as before when it returns
    // or throws.
    static void Quietly(const std::function<void()>& probe);
};

} // namespace kavoth::audio
