#include "audio/WavePlayer.h"

#include "audio/FlacTrackWriter.h"
#include "audio/PcmWaveWriter.h"
#include "audio/SndFile.h"
#include "support/ScriptedSoundSystem.h"
#include "support/TestWav.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <memory>
#include <vector>

using namespace kavoth::audio;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes that differ all along, so that a lost, doubled or moved piece shows.
Bytes noise(std::size_t bytes, std::uint32_t seed) {
    Bytes out(bytes);
    std::uint32_t x = seed * 2654435761u + 7u;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes a WAV file holding `pcm` as it is (8-bit unsigned or 16-bit).
void writeWav(const QString& path, const WaveFormat& format, const Bytes& pcm) {
    ASSERT_TRUE(kavoth::test::WriteWavData(
        path, format.sampleRate, format.channels,
        SF_FORMAT_WAV | (format.bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16), pcm));
}

class WavePlayerTest : public ::testing::Test {
protected:
    QString file(const char* name) const { return dir.filePath(name); }

    // A stereo 16-bit file of `frames` frames at 44100 Hz.
    Bytes makeFile(const char* name, std::size_t frames, std::uint32_t seed = 1) {
        auto pcm = noise(frames * 4, seed);
        writeWav(file(name), WaveFormat{}, pcm);
        return pcm;
    }

    // Pulls as the device would, `chunk` bytes at a time, until the player
    // answers short; waits for the reader whenever it is behind, so that
    // the sound pulled is the file's and never the silence of an underrun.
    Bytes pullToEnd(std::size_t chunk, std::size_t expectedTotal, std::size_t alreadyPulled = 0) {
        Bytes out;
        for (;;) {
            const std::size_t pulled = alreadyPulled + out.size();
            const std::size_t need =
                pulled < expectedTotal ? std::min(chunk, expectedTotal - pulled) : 0;
            EXPECT_TRUE(QTest::qWaitFor([&] { return player.bytesAhead() >= need; }, 5000));
            const auto got = sound.pull(chunk);
            out.insert(out.end(), got.begin(), got.end());
            if (got.size() < chunk) {
                return out;
            }
        }
    }

    QTemporaryDir dir;
    ScriptedSoundSystem sound;
    WavePlayer player{sound};
    QSignalSpy stoppedSpy{&player, &WavePlayer::stopped};
};

TEST_F(WavePlayerTest, PlaysEachFormatToTheEndThenStopsOnce) {
    struct Case {
        WaveFormat format;
        std::size_t frames;
        std::int64_t lengthMs;
    };
    const Case cases[] = {
        {{2, 16, 44100}, 4410, 100},
        {{1, 16, 22050}, 3000, 136},
        {{2, 8, 11025}, 5000, 453},
        {{1, 8, 8000}, 801, 100},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.channels << " ch " << c.format.bitsPerSample
                                        << " bit " << c.format.sampleRate << " Hz");
        const QString path = file("f") + QString::number(++n) + ".wav";
        const auto pcm = noise(c.frames * static_cast<std::size_t>(c.format.bytesPerFrame()), 5);
        writeWav(path, c.format, pcm);
        stoppedSpy.clear();

        player.setDeviceId(3);
        player.setFileName(path);
        EXPECT_EQ(player.state(), wsClosed);
        EXPECT_EQ(player.length(), c.lengthMs);
        player.play();
        EXPECT_EQ(player.state(), wsOpen | wsActive);
        EXPECT_EQ(sound.lastPlaybackFormat(), c.format);
        EXPECT_EQ(sound.lastPlaybackDevice(), 3);

        // Everything the file holds, yet the device has not asked past it:
        // playback has not ended.
        const auto all = sound.pull(pcm.size());
        EXPECT_EQ(all, pcm);
        QTest::qWait(40);
        EXPECT_TRUE(player.isPlaying());
        EXPECT_EQ(stoppedSpy.count(), 0);

        EXPECT_TRUE(sound.pull(64).empty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return stoppedSpy.count() > 0; }, 5000));
        QTest::qWait(40);
        EXPECT_EQ(stoppedSpy.count(), 1);
        EXPECT_EQ(player.state(), wsClosed);
        EXPECT_FALSE(sound.playbackOpen());
        EXPECT_EQ(player.position(), player.length());
    }
}

TEST_F(WavePlayerTest, WideSamplesPlayAsSixteenBit) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    const QString path = file("wide.wav");
    SndFile out(QFile::encodeName(path).constData(), SFM_WRITE, info);
    ASSERT_TRUE(out);
    const std::vector<int> samples{0, 1 << 16, -(1 << 16), 0x7FFF << 16, -0x8000 * 65536};
    sf_write_int(out.get(), samples.data(), static_cast<sf_count_t>(samples.size()));
    ASSERT_EQ(out.close(), 0);

    player.setFileName(path);
    player.play();
    EXPECT_EQ(sound.lastPlaybackFormat(), (WaveFormat{1, 16, 48000}));
    EXPECT_EQ(sound.pull(10), (Bytes{0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80}));
}

// The recorder's own 24-bit tracks play at their rate, as the top 16 bits of
// every sample.
TEST_F(WavePlayerTest, TheRecordersTwentyFourBitTracksPlayAsTheirTopSixteenBits) {
    const WaveFormat format{2, 24, 96000};
    const Bytes packed = noise(3 * 2 * 5000, 9);
    Bytes top16;
    for (std::size_t i = 0; i < packed.size(); i += 3) {
        top16.push_back(packed[i + 1]);
        top16.push_back(packed[i + 2]);
    }
    for (const char* name : {"t24.wav", "t24.flac"}) {
        SCOPED_TRACE(name);
        const int fd =
            ::open(QFile::encodeName(file(name)).constData(), O_RDWR | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        std::unique_ptr<TrackFileWriter> writer;
        if (QString(name).endsWith(".flac")) {
            writer = std::make_unique<FlacTrackWriter>(fd, format);
        } else {
            writer = std::make_unique<PcmWaveWriter>(fd, format);
        }
        ASSERT_EQ(writer->write(packed.data(), packed.size()), packed.size());
        writer->close();

        player.setFileName(file(name));
        player.play();
        EXPECT_EQ(sound.lastPlaybackFormat(), (WaveFormat{2, 16, 96000}));
        EXPECT_EQ(pullToEnd(4096, top16.size()), top16);
        player.stop();
    }
}

TEST_F(WavePlayerTest, StopKeepsThePositionAndPlayGoesOnFromIt) {
    const auto pcm = makeFile("a.wav", 44100);
    player.setFileName(file("a.wav"));
    player.play();
    player.play(); // already playing: nothing
    EXPECT_EQ(sound.playbackOpens(), 1);

    const auto first = sound.pull(22050 * 4);
    EXPECT_EQ(player.position(), 500);
    player.stop();
    EXPECT_EQ(stoppedSpy.count(), 1);
    EXPECT_EQ(player.state(), wsClosed);
    EXPECT_FALSE(sound.playbackOpen());
    EXPECT_EQ(player.position(), 500);
    player.stop(); // not playing: nothing
    EXPECT_EQ(stoppedSpy.count(), 1);

    player.play();
    EXPECT_EQ(sound.playbackOpens(), 2);
    const auto rest = pullToEnd(4096, pcm.size(), first.size());
    EXPECT_EQ(concat(first, rest), pcm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stoppedSpy.count() == 2; }, 5000));
}

// A position set before play() is where the sound starts: a click on the
// waveform plays from there. Set while playing, it changes nothing.
TEST_F(WavePlayerTest, PlaysFromAPositionSetBeforehand) {
    const auto pcm = makeFile("a.wav", 44100);
    player.setFileName(file("a.wav"));
    player.setPositionFrames(11025);
    EXPECT_EQ(player.positionFrames(), 11025);
    player.play();
    const auto played = sound.pull(1000 * 4);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), pcm.begin() + 11025 * 4));
    EXPECT_EQ(player.positionFrames(), 12025);
    player.setPositionFrames(0); // playing: ignored
    EXPECT_EQ(player.positionFrames(), 12025);
    player.stop();
    player.setPositionFrames(1'000'000); // past the end: the end
    EXPECT_EQ(player.positionFrames(), 44100);
}

TEST_F(WavePlayerTest, PlayAtTheEndStartsAgainFromTheBeginning) {
    const auto pcm = makeFile("a.wav", 1000);
    player.setFileName(file("a.wav"));
    player.play();
    EXPECT_EQ(sound.pull(pcm.size() + 4).size(), pcm.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stoppedSpy.count() == 1; }, 5000));

    player.play();
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(sound.pull(pcm.size() + 4), pcm);
}

TEST_F(WavePlayerTest, OnlyADifferentFileStartsAtItsBeginning) {
    const auto a = makeFile("a.wav", 4410, 1);
    const auto b = makeFile("b.wav", 4410, 2);
    player.setFileName(file("a.wav"));
    player.play();
    const auto head = sound.pull(1000 * 4);

    // The same file while it plays: it plays on.
    player.setFileName(file("a.wav"));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(stoppedSpy.count(), 0);
    player.stop();

    // The same file after a stop keeps its place.
    player.setFileName(file("a.wav"));
    player.play();
    EXPECT_EQ(concat(head, sound.pull(a.size() - head.size())), a);

    // Another file stops the playback and starts at its beginning.
    player.setFileName(file("b.wav"));
    EXPECT_EQ(stoppedSpy.count(), 2);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), 0);
    player.play();
    EXPECT_EQ(sound.pull(400), Bytes(b.begin(), b.begin() + 400));
    player.stop();

    // The same name holding a file of another size is another file.
    const auto c = makeFile("b.wav", 2000, 3);
    player.setFileName(file("b.wav"));
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.length(), 45);
    player.play();
    EXPECT_EQ(sound.pull(400), Bytes(c.begin(), c.begin() + 400));
}

TEST_F(WavePlayerTest, FailuresToStartThrowAndLeaveThePlayerClosed) {
    makeFile("a.wav", 100);
    QFile junk(file("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("RIFF junk that is no sound file");
    junk.close();

    struct Case {
        const char* what;
        QString path;
        const char* deviceError;
    };
    const Case cases[] = {
        {"no file name", QString(), ""},
        {"missing file", file("missing.wav"), ""},
        {"not a sound file", file("junk.wav"), ""},
        {"busy device", file("a.wav"), "The output device is busy."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sound.setPlaybackError(c.deviceError);
        player.setFileName(c.path);
        try {
            player.play();
            ADD_FAILURE() << "play() did not throw";
        } catch (const WaveError& e) {
            EXPECT_GT(std::string(e.what()).size(), 10U);
            if (*c.deviceError != '\0') {
                EXPECT_STREQ(e.what(), c.deviceError);
            }
        }
        EXPECT_EQ(player.state(), wsClosed);
        EXPECT_FALSE(sound.playbackOpen());
    }
    EXPECT_EQ(stoppedSpy.count(), 0);

    // The device free again, the same file plays.
    sound.setPlaybackError("");
    player.play();
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(WavePlayerTest, AFileLongerThanTheReadAheadPlaysWhole) {
    // Five seconds: more than the reader holds ahead, so most of it is read
    // while the device plays.
    const auto pcm = makeFile("long.wav", 5 * 44100, 9);
    player.setFileName(file("long.wav"));
    player.play();
    EXPECT_LT(player.bytesAhead(), pcm.size());
    EXPECT_EQ(pullToEnd(8192, pcm.size()), pcm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stoppedSpy.count() == 1; }, 5000));
    EXPECT_EQ(player.position(), 5000);
}

} // namespace
