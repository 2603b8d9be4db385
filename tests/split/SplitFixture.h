#pragma once
// A temporary folder with its own empty settings store, and the record
// sides the splitter tests feed it: tone passages and pauses at known
// positions, written with libsndfile and read back for comparison.

#include <sndfile.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

struct Passage {
    double seconds;
    int amplitude; // 0 is digital silence
};

struct Side {
    int rate = 44100;
    int channels = 2;
    std::vector<short> samples;       // interleaved
    std::vector<std::int64_t> starts; // first frame of each passage

    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / channels; }
};

// A 441 Hz sine for tone passages; left and right carry the same tone with
// opposite signs so a swapped or dropped channel shows.
inline Side MakeSide(int rate, int channels, const std::vector<Passage>& passages) {
    Side side;
    side.rate = rate;
    side.channels = channels;
    std::int64_t frame = 0;
    for (const Passage& p : passages) {
        side.starts.push_back(frame);
        const auto n = static_cast<std::int64_t>(std::llround(p.seconds * rate));
        for (std::int64_t i = 0; i < n; ++i, ++frame) {
            const double phase = 2.0 * M_PI * 441.0 * static_cast<double>(frame) / rate;
            const auto s = static_cast<short>(std::lround(p.amplitude * std::sin(phase)));
            side.samples.push_back(s);
            if (channels == 2) {
                side.samples.push_back(static_cast<short>(-s));
            }
        }
    }
    return side;
}

inline void WriteSide(const QString& path, const Side& side, int format) {
    SF_INFO info{};
    info.samplerate = side.rate;
    info.channels = side.channels;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_short(file, side.samples.data(), side.frames()), side.frames());
    sf_close(file);
}

struct ReadBack {
    SF_INFO info{};
    std::vector<short> samples;
};

inline ReadBack ReadSide(const QString& path) {
    ReadBack back;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &back.info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return back;
    }
    back.samples.resize(static_cast<std::size_t>(back.info.frames * back.info.channels));
    sf_readf_short(file, back.samples.data(), back.info.frames);
    sf_close(file);
    return back;
}

class SplitFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        savedHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp_.path() + "/config"));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", savedHome_); }

    QString path(const QString& name) const { return tmp_.path() + "/" + name; }
    QString outDir() const { return path("out"); }
    // Everything in the output folder, hidden files included.
    QStringList outFiles() const {
        return QDir(outDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }

private:
    QTemporaryDir tmp_;
    QByteArray savedHome_;
};
