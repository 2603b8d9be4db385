// Records the generated signal into the file named by its first argument
// and prints "written <bytes>" once the writer has stored the number of
// buffers given as the second argument; then records on until it is killed.
#include "GeneratedSoundSystem.h"

#include "audio/TrackRecorder.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

using namespace kavoth::audio;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE BUFFERS\n", argv[0]);
        return 2;
    }
    const std::uint64_t buffers = std::strtoull(argv[2], nullptr, 10);

    // About forty times real time, so the file keeps growing until the kill.
    test::GeneratedSoundSystem sound(std::numeric_limits<std::uint64_t>::max(),
                                     std::chrono::milliseconds(1));
    TrackRecorder recorder(sound);
    recorder.setStallTimeoutMs(60 * 60 * 1000);
    recorder.setFileName(QString::fromLocal8Bit(argv[1]));
    try {
        recorder.start();
    } catch (const WaveError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    const std::uint64_t target = buffers * static_cast<std::uint64_t>(recorder.bufferSize());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const std::uint64_t written = recorder.bytesWritten();
        if (written >= target) {
            std::printf("written %llu\n", static_cast<unsigned long long>(written));
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(5);
    return app.exec();
}
