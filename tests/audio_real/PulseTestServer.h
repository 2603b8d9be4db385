#pragma once
// A private sound server for one test, run as a desktop runs one:
// pulseaudio with a null sink (a sound card that plays to nowhere, in real
// time) whose monitor source hears everything played. While the server
// lives, this process's sound clients (ALSA's "pulse" device included)
// reach it and record from the sink's monitor; the previous settings come
// back and the server is killed when the object goes, on every path out of
// a test. A server orphaned by a crashed test dies with the test process.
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
    static constexpr const char* kSinkName = "kavoth_test_sink";

    PulseTestServer();
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    // True when pulseaudio and its command-line clients are installed.
    static bool available();

    // Starts the server and the silence and waits (bounded) until the sink
    // keeps pace with the clock. Returns an empty string, or what went wrong.
    QString start();

    // A process to run a client of this server in; it dies with the test.
    std::unique_ptr<QProcess> newClient() const;

private:
    QString address() const;
    QProcessEnvironment clientEnvironment() const;
    // What the server said, for a failure message.
    QString log();
    bool serverAnswers();
    // How far the sink has rendered ahead of the clock; -1 when unknown.
    long long sinkLatencyUs();
    void setClientVariable(const char* name, const QByteArray& value);

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> server_;
    std::unique_ptr<PulseTestPlayer> silence_;
    QByteArray serverLog_;
    struct Saved {
        const char* name;
        bool was;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

} // namespace kavoth::audio::test
