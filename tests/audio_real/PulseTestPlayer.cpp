/*
 * Runs paplay as a child process against a test PulseAudio server. connect() must come first,
 * since it creates the process that play() writes to; with no file named, paplay reads its samples
 * from standard input, which play() fills and then closes.
 */
#include "PulseTestPlayer.h"

#include "PulseTestServer.h"

#include <QTest>

#include <utility>

namespace kavoth::audio::test {

PulseTestPlayer::PulseTestPlayer(const PulseTestServer& server, int latencyMs, QString sink)
    : server_(server), latencyMs_(latencyMs), sink_(std::move(sink)) {}

PulseTestPlayer::~PulseTestPlayer() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(3000);
    }
}

QString PulseTestPlayer::connect(const QString& file) {
    process_ = server_.newClient();
    // --verbose makes paplay report the stream's creation on stderr, which the wait below looks
    // for. Raw stereo s16le takes 4 bytes a frame, so one second of sound is 176400 bytes.
    QStringList arguments{
        QStringLiteral("--verbose"),      QStringLiteral("--raw"),
        QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
        QStringLiteral("--channels=2"),   QStringLiteral("--latency-msec=%1").arg(latencyMs_)};
    if (!sink_.isEmpty()) {
        arguments << QStringLiteral("--device=") + sink_;
    }
    if (!file.isEmpty()) {
        arguments << file;
    }
    process_->start(QStringLiteral("paplay"), arguments);
    QByteArray said;
    const QByteArray created = "Stream successfully created";
    (void)QTest::qWaitFor(
        [&] {
            said += process_->readAllStandardError();
            return said.contains(created) || process_->state() == QProcess::NotRunning;
        },
        10000);
    // An empty result means success; otherwise the text carries paplay's own output.
    if (!said.contains(created)) {
        return QStringLiteral("paplay did not connect:\n") + QString::fromLocal8Bit(said);
    }
    return {};
}

std::chrono::steady_clock::time_point
PulseTestPlayer::play(const std::vector<std::uint8_t>& sound) {
    // Taken before the write, so time spent filling the pipe counts as latency.
    const auto handedOver = std::chrono::steady_clock::now();
    process_->write(reinterpret_cast<const char*>(sound.data()), static_cast<qint64>(sound.size()));
    // The first pipeful goes now; the rest follows as the event loop runs.
    process_->waitForBytesWritten(1000);
    // Qt closes the pipe only once all queued data is written; paplay then sees end of input.
    process_->closeWriteChannel();
    return handedOver;
}

} // namespace kavoth::audio::test
