#pragma once
// A temporary folder with its own empty settings store, and the record
// sides the splitter tests feed it: tone passages and pauses at known
// positions, written with libsndfile and read back for comparison.

#include "support/QStringPrint.h"
#include "support/TestWav.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <vector>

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

// A stretch of the side: a 441 Hz tone, or hiss of one 8-bit step either
// way, as a record's groove or a tape gives between songs.
struct Stretch {
    double seconds;
    int tone = 0;
    bool hiss = false;
};

inline Side MakeHissingSide(int rate, int channels, const std::vector<Stretch>& stretches) {
    Side side;
    side.rate = rate;
    side.channels = channels;
    std::uint32_t seed = 7;
    std::int64_t frame = 0;
    for (const Stretch& s : stretches) {
        side.starts.push_back(frame);
        const auto n = static_cast<std::int64_t>(std::llround(s.seconds * rate));
        for (std::int64_t i = 0; i < n; ++i, ++frame) {
            for (int c = 0; c < channels; ++c) {
                int value = static_cast<int>(
                    std::lround(s.tone * std::sin(2 * std::numbers::pi * 441.0 *
                                                  static_cast<double>(frame) / rate)));
                if (s.hiss) {
                    seed = seed * 1664525U + 1013904223U;
                    value += (static_cast<int>(seed >> 16) % 3 - 1) * 256;
                }
                side.samples.push_back(static_cast<short>(value));
            }
        }
    }
    side.starts.push_back(frame);
    return side;
}

inline void WriteSide(const QString& path, const Side& side, int format) {
    ASSERT_TRUE(kavoth::test::WriteWav(path, side.rate, side.channels, format, side.samples));
}

using ReadBack = kavoth::test::TestWav;

inline ReadBack ReadSide(const QString& path) {
    ReadBack back = kavoth::test::ReadWav(path);
    if (!back.opened) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
    }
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
