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
// An endless silence plays all the time, as on a desktop where the sink is
// running. An idle null sink renders up to two seconds ahead; when a stream
// then starts, the monitor drops the silence it had rendered ahead, so a
// recording would begin only at the first sound, however it was opened.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kavoth::audio::test {

class PulseTestPlayer;

class PulseTestServer {
public:
    enum class Kind { PulseAudio, PipeWire };

    static constexpr const char* kSinkName = "kavoth_test_sink";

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
    // Then starts the silence and waits (bounded) until the sink keeps pace
    // with the clock, and points this process's clients at the server.
    // Returns an empty string, or what went wrong.
    QString settle();

    // A process to run a client of this server in; it dies with the test.
    std::unique_ptr<QProcess> newClient() const;

    // Stops the server's processes where they stand (SIGSTOP), as a sound
    // server that hangs, or lets them go on (SIGCONT).
    void freeze();
    void thaw();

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
    void signalAll(int signal);
    // False when one of the server's processes has ended.
    bool allRunning() const;
    bool sinkExists();
    // How far the sink has rendered ahead of the clock; -1 when unknown.
    long long sinkLatencyUs();
    void setClientVariable(const char* name, const QByteArray& value);

    const Kind kind_;
    QTemporaryDir dir_;
    QString busAddress_;
    struct Running {
        QString name;
        std::unique_ptr<QProcess> process;
    };
    // In start order; ended in reverse.
    std::vector<Running> processes_;
    std::unique_ptr<PulseTestPlayer> silence_;
    QByteArray log_;
    struct Saved {
        const char* name;
        bool was;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

} // namespace kavoth::audio::test
