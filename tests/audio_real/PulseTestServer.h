#pragma once
// A private sound server for one test, run as a desktop runs one, with a
// null sink (a sound card that plays to nowhere, in real time) whose monitor
// source hears everything played. Either PulseAudio itself, or PipeWire with
// its session manager (WirePlumber, on a private D-Bus session bus) and its
// PulseAudio-compatible server, as most current desktops run it; the null
// sink is then made through that server as a user would make it. While the
// server lives, this process's sound clients (ALSA's "pulse" device
// included) reach it and record from the sink's monitor; the previous
// settings come back and the server's processes are killed when the object
// goes, on every path out of a test. Processes orphaned by a crashed test
// die with the test process.
//
// Beside the sink ("Built-in Audio", the server's default output, its
// monitor the default input) the server has a second null sink named like a
// USB turntable, and a source of its own made of that sink's monitor
// (module-remap-source, which PipeWire's PulseAudio service serves too), as
// a turntable's sound card brings: what is played into the turntable's sink
// is what its source hears. The source's module can be unloaded and loaded
// again, as a card is unplugged and plugged in; the whole server can be
// killed and started again on the same address with the same devices.
//
// An endless silence plays into both sinks all the time, as on a desktop
// where the sinks are running. An idle null sink renders up to two seconds ahead; when a stream
// then starts, the monitor drops the silence it had rendered ahead, so a
// recording would begin only at the first sound, however it was opened.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <iosfwd>
#include <memory>
#include <vector>

namespace kavoth::audio::test {

class PulseTestPlayer;

class PulseTestServer {
public:
    enum class Kind { PulseAudio, PipeWire };

    static constexpr const char* kSinkName = "kavoth_test_sink";
    static constexpr const char* kSinkDescription = "Built-in Audio";
    static constexpr const char* kTurntableSinkName = "kavoth_test_turntable";
    static constexpr const char* kTurntableSinkDescription = "USB Turntable";
    static constexpr const char* kTurntableSourceName = "alsa_input.usb-kavoth_turntable";
    static constexpr const char* kTurntableSourceDescription = "USB Turntable Analog Stereo";

    // A module to load: its name and arguments, as pactl takes them.
    struct Module {
        QString name;
        QStringList arguments;
    };
    // A null sink at the test signal's format; `description` is what the
    // server shows.
    static Module nullSink(const QString& name, const QString& description);

    explicit PulseTestServer(Kind kind);
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    // An empty string when the server's programs and PulseAudio's
    // command-line clients are installed; otherwise what is missing.
    static QString missingPrograms(Kind kind);

    // Starts the server's processes and its null sink. Returns an empty
    // string, or why the server cannot run here.
    QString start();

    // A server of `kind` started and settled, as a test's set-up needs one:
    // `skip` says why it cannot run here (a program missing, among them
    // `alsoNeeded`, or the server not starting), `problem` what went wrong
    // once it ran; `server` is set when both are empty.
    struct Started {
        std::unique_ptr<PulseTestServer> server;
        QString skip;
        QString problem;
    };
    static Started startSettled(Kind kind, const QStringList& alsoNeeded = {});
    // Then starts the silence and waits (bounded) until the sink keeps pace
    // with the clock, and points this process's clients at the server.
    // Returns an empty string, or what went wrong.
    QString settle();

    // A process to run a client of this server in; it dies with the test.
    // Its home folder (HOME, with XDG_CONFIG_HOME as its .config) is the
    // server's own, empty but for the server's files.
    std::unique_ptr<QProcess> newClient() const;
    QString home() const;

    // Runs pactl with `arguments`; an empty string, or what went wrong.
    QString command(const QStringList& arguments);
    // Loads a module; its index, or -1 (with the reason in `problem`).
    int loadModule(const Module& module, QString* problem = nullptr);
    bool unloadModule(int index);
    // The module that makes the turntable's source, while it is loaded.
    int turntableSourceModule() const { return turntableSourceModule_; }
    // Unloads it (the turntable unplugged), or loads it again; waits
    // (bounded) until the source has gone or is back. Returns an empty
    // string, or what went wrong.
    QString unplugTurntable();
    QString plugTurntableIn();
    // True when the server lists a source of that name.
    bool sourceExists(const QString& name);

    // Stops the server's processes where they stand (SIGSTOP), as a sound
    // server that hangs, or lets them go on (SIGCONT).
    void freeze();
    void thaw();

    // Kills the server's processes (SIGKILL), as a crash does, and waits
    // until they are gone; the session bus stays.
    void kill();
    // Starts the server again on the same address, loads `first` and then
    // the same devices as before, and settles it. Returns an empty string,
    // or what went wrong.
    QString restart(const std::vector<Module>& first = {});

private:
    // What the server's processes said so far, for a failure message.
    QString log();
    QString address() const;
    QProcessEnvironment clientEnvironment() const;
    // Starts `program` as one of the server's processes.
    QProcess& launch(const QString& program, const QStringList& arguments);
    QString startPulseAudio();
    QString startPipeWire();
    QString startSessionBus();
    // Loads the turntable's sink and source and makes the first sink and its
    // monitor the defaults.
    QString addDevices();
    // Starts the silences and waits until the sinks keep pace.
    QString startSilence();
    void signalAll(int signal);
    // False when one of the server's processes has ended.
    bool allRunning() const;
    bool sinkExists(const char* name);
    // How far the silences' sinks have rendered ahead of the clock, the
    // furthest of them; -1 when unknown.
    long long sinkLatencyUs();
    void setClientVariable(const char* name, const QByteArray& value);

    const Kind kind_;
    QTemporaryDir dir_;
    QString busAddress_;
    struct Running {
        QString name;
        std::unique_ptr<QProcess> process;
        // Part of the sound server, which kill() ends: not the session bus.
        bool server = true;
    };
    // In start order; ended in reverse.
    std::vector<Running> processes_;
    std::unique_ptr<PulseTestPlayer> silence_;
    std::unique_ptr<PulseTestPlayer> turntableSilence_;
    int turntableSourceModule_ = -1;
    bool clientsPointed_ = false;
    QByteArray log_;
    struct Saved {
        const char* name;
        bool was;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

// The server's kind in test names and messages.
void PrintTo(PulseTestServer::Kind kind, std::ostream* out);

} // namespace kavoth::audio::test
