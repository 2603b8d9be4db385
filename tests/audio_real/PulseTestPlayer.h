#pragma once
// paplay playing raw 16-bit stereo 44100 Hz sound into one of the test
// server's sinks (its first unless named): either a file (the server's endless silence) or what the
// test hands over through paplay's standard input, so that the moment the sound starts is the
// test's to choose and to measure. The player connects first and then waits for sound, which
// reaches the sink within milliseconds of being handed over.

#include <QProcess>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace kavoth::audio::test {

class PulseTestServer;

class PulseTestPlayer {
public:
    // `latencyMs` is the player's own buffer; the lowest of all streams'
    // sets the sink's pace.
    PulseTestPlayer(const PulseTestServer& server, int latencyMs, QString sink = {});
    ~PulseTestPlayer();
    PulseTestPlayer(const PulseTestPlayer&) = delete;
    PulseTestPlayer& operator=(const PulseTestPlayer&) = delete;

    // Starts paplay on `file`, or on its standard input when `file` is
    // empty, and waits (bounded) until its stream exists. Returns an empty
    // string, or what went wrong.
    QString connect(const QString& file = {});

    // Hands over all of `sound` and ends the input; returns the moment just
    // before the first byte was handed over.
    std::chrono::steady_clock::time_point play(const std::vector<std::uint8_t>& sound);

private:
    const PulseTestServer& server_;
    const int latencyMs_;
    const QString sink_;
    std::unique_ptr<QProcess> process_;
};

} // namespace kavoth::audio::test
