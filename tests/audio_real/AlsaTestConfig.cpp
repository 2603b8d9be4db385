#include "AlsaTestConfig.h"

#include "TestSignal.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <stdexcept>

namespace kavoth::audio::test {

namespace {

void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(contents) != contents.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// A file device over the null device: the null device takes any format and
// rate, and neither waits for a clock, so the file is read or written as
// fast as the stream asks. The hint makes the device appear in device lists.
QByteArray fileDevice(const char* name, const QString& inFile, const QString& outFile,
                      const char* description) {
    QByteArray text = QByteArray("pcm.") + name + " {\n    type file\n    slave.pcm \"null\"\n";
    if (!inFile.isEmpty()) {
        text += "    infile \"" + QFile::encodeName(inFile) + "\"\n";
    }
    text += "    file \"" + QFile::encodeName(outFile) + "\"\n    format \"raw\"\n";
    text += QByteArray("    hint {\n        show on\n        description \"") + description +
            "\"\n    }\n}\n";
    return text;
}

} // namespace

const AlsaTestConfig& AlsaTestConfig::instance() {
    static const AlsaTestConfig config;
    return config;
}

AlsaTestConfig::AlsaTestConfig() : signal_(TestSignal::bytes(kSignalFrames)) {
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    writeFile(QString::fromStdString(signalPath()),
              QByteArray(reinterpret_cast<const char*>(signal_.data()),
                         static_cast<qsizetype>(signal_.size())));

    // <confdir:...> is ALSA's own data folder: the system's configuration
    // (sound server plugins included) loads as usual, ours adds to it.
    QByteArray config = "<confdir:alsa.conf>\n";
    config += fileDevice(kCaptureDevice, QString::fromStdString(signalPath()),
                         QStringLiteral("/dev/null"), "Kavoth test signal");
    side_ = TestSignal::bytes(kSideFrames);
    const std::size_t pauseStart = kSideSoundBuffers * kSideBufferFrames * 4;
    std::fill_n(side_.begin() + static_cast<std::ptrdiff_t>(pauseStart),
                kSidePauseBuffers * kSideBufferFrames * 4, std::uint8_t{0});
    writeFile(QString::fromStdString(sidePath()),
              QByteArray(reinterpret_cast<const char*>(side_.data()),
                         static_cast<qsizetype>(side_.size())));
    config += fileDevice(kSideDevice, QString::fromStdString(sidePath()),
                         QStringLiteral("/dev/null"), "Kavoth test record side");
    config += fileDevice(kPlaybackDevice, QString(), QString::fromStdString(playedPath()),
                         "Kavoth test output");
    const QString configPath = dir_.filePath(QStringLiteral("asound.conf"));
    writeFile(configPath, config);
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(configPath));

    // No sound server of the user's is reached or started by these tests;
    // the sound server test points this at a server of its own.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir_.filePath(QStringLiteral("none"))));
}

std::string AlsaTestConfig::signalPath() const {
    return QFile::encodeName(dir_.filePath(QStringLiteral("signal.raw"))).toStdString();
}

std::string AlsaTestConfig::sidePath() const {
    return QFile::encodeName(dir_.filePath(QStringLiteral("side.raw"))).toStdString();
}

std::string AlsaTestConfig::playedPath() const {
    return QFile::encodeName(dir_.filePath(QStringLiteral("played.raw"))).toStdString();
}

} // namespace kavoth::audio::test
