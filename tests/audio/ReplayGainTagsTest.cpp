// The ReplayGain values in the track files: written with a file's final
// headers by its writer, kept through edits of the source data, replaced
// where new ones are given, and the ID3v2 frames of other programs carried
// over in a WAV file's id3 chunk.
#include "DamagedTracks.h"
#include "audio/PcmWaveWriter.h"
#include "audio/TrackFileWriter.h"
#include "audio/TrackTags.h"
#include "support/FileBytes.h"
#include "support/TestWav.h"
#include "support/WavReaders.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>

namespace kavoth::audio::test {
namespace {

using kavoth::test::Bytes;
using kavoth::test::Local;
using kavoth::test::Put;

using damaged::Chunk;
using damaged::Le;
using damaged::Riff;

ReplayGainTags Gains(const char* trackGain, const char* trackPeak) {
    ReplayGainTags tags;
    tags.trackGain = trackGain;
    tags.trackPeak = trackPeak;
    return tags;
}

// An ID3v2.3 tag of a composer frame and a UTF-16 TXXX frame, as a tagging
// program might leave it.
QByteArray OtherProgramsId3() {
    const auto frame = [](const char* id, const QByteArray& body) {
        QByteArray out(id, 4);
        for (int i = 3; i >= 0; --i) {
            out.append(static_cast<char>(body.size() >> (8 * i)));
        }
        return out + QByteArray(2, '\0') + body;
    };
    const auto utf16 = [](const char* text) {
        QByteArray out("\xff\xfe", 2);
        for (const char* c = text; *c != 0; ++c) {
            out.append(*c).append('\0');
        }
        return out;
    };
    const QByteArray frames = frame("TCOM", QByteArray("\0Composer X", 11)) +
                              frame("TXXX", "\x01" + utf16("replaygain_track_gain") +
                                                QByteArray(2, '\0') + utf16("-1.00 dB"));
    QByteArray tag("ID3\x03\x00\x00", 6);
    for (int i = 3; i >= 0; --i) {
        tag.append(static_cast<char>((frames.size() >> (7 * i)) & 0x7f));
    }
    return tag + frames;
}

class ReplayGainTagsTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    // A track written as the splitter writes it: the tags handed to its
    // writer, which puts them in with its final headers.
    QString Track(const QString& name, const TrackTags& tags) {
        const QString file = path(name);
        const int fd = ::open(Local(file).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        EXPECT_GE(fd, 0);
        const auto writer = TrackFileWriter::Open(fd, WaveFormat{2, 16, 44100},
                                                  name.endsWith(".flac") ? TrackFileType::Flac
                                                                         : TrackFileType::Wav);
        const std::vector<short> samples = DamagedSamples();
        writer->write(samples.data(), samples.size() * sizeof(short));
        writer->setTags(tags);
        writer->close();
        return file;
    }

    QTemporaryDir dir_;
};

TEST_F(ReplayGainTagsTest, ValuesOutliveSourceDataEditsUntilNewOnesAreGiven) {
    TrackTags first;
    first.title = "First";
    first.replayGain = Gains("-3.21 dB", "0.988553");
    for (const char* name : {"track.wav", "track.flac"}) {
        SCOPED_TRACE(name);
        const QString file = Track(name, first);
        EXPECT_EQ(ReadTags(Local(file)), first);

        // The source data edited, as the window saves it: no values given.
        TrackTags edited;
        edited.title = "Edited";
        edited.artist = "Band";
        WriteTags(Local(file), edited);
        TrackTags expected = edited;
        expected.replayGain = first.replayGain;
        EXPECT_EQ(ReadTags(Local(file)), expected);

        // The album's values added, the track's new gain replacing the old.
        TrackTags album = edited;
        album.replayGain.trackGain = "+1.50 dB";
        album.replayGain.albumGain = "-0.75 dB";
        album.replayGain.albumPeak = "0.990000";
        WriteTags(Local(file), album);
        WriteTags(Local(file), album);
        expected.replayGain.trackGain = "+1.50 dB";
        expected.replayGain.albumGain = "-0.75 dB";
        expected.replayGain.albumPeak = "0.990000";
        EXPECT_EQ(ReadTags(Local(file)), expected);

        const QByteArray bytes = Bytes(file);
        if (QString(name).endsWith(".wav")) {
            EXPECT_EQ(bytes.count("id3 "), 1) << "one id3 chunk, not one per edit";
            EXPECT_EQ(damaged::Le(static_cast<std::uint64_t>(bytes.size()) - 8, 4),
                      bytes.mid(4, 4));
            const kavoth::test::TestWav wav = kavoth::test::ReadWav(file);
            EXPECT_EQ(wav.samples, DamagedSamples());
        } else if (!QStandardPaths::findExecutable("flac").isEmpty()) {
            const auto test = kavoth::test::RunProgram("flac", {"-t", "-s", file});
            EXPECT_EQ(test.exitCode, 0) << test.err.toStdString();
        }
    }
}

// Another program's id3 chunk, after the data or before it: its ReplayGain
// value is read, kept when none is given, and its other frames carried into
// the one id3 chunk written at the end (one before the data is blanked).
TEST_F(ReplayGainTagsTest, OtherProgramsId3FramesAreCarriedOver) {
    const QByteArray id3 = Chunk("id3 ", OtherProgramsId3());
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"after.wav", Riff({}, {}, {}, id3)},
        {"before.wav", Riff({}, {}, id3, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        ASSERT_TRUE(Put(file, c.bytes));
        EXPECT_EQ(ReadTags(Local(file)).replayGain.trackGain, "-1.00 dB");

        TrackTags peak;
        peak.replayGain.trackPeak = "0.500000";
        WriteTags(Local(file), peak);
        EXPECT_EQ(ReadTags(Local(file)).replayGain, Gains("-1.00 dB", "0.500000"));
        const QByteArray bytes = Bytes(file);
        EXPECT_EQ(bytes.count("id3 "), 1) << "the one before the data blanked";
        EXPECT_EQ(kavoth::test::ReadWav(file).samples, DamagedSamples());
        if (!QStandardPaths::findExecutable("ffprobe").isEmpty()) {
            const auto tags = kavoth::test::FfprobeTags(file);
            EXPECT_EQ(tags.at("composer"), "Composer X");
            EXPECT_EQ(tags.at("replaygain_track_gain"), "-1.00 dB");
            EXPECT_EQ(tags.at("replaygain_track_peak"), "0.500000");
        }
    }
}

// Tagging stopped after the new chunks were written, before the RIFF size
// took them in: the next tagging takes the file up again.
TEST_F(ReplayGainTagsTest, TaggingStoppedBeforeTheRiffSizeIsTakenUpAgain) {
    TrackTags tags;
    tags.title = "T";
    tags.replayGain = Gains("-2.00 dB", "0.700000");
    const QByteArray riff = Riff();
    const QString file = path("stopped.wav");
    ASSERT_TRUE(
        Put(file, riff + QByteArray(reinterpret_cast<const char*>(WaveTagChunks(tags).data()),
                                    static_cast<qsizetype>(WaveTagChunks(tags).size()))));
    EXPECT_EQ(ReadTags(Local(file)), TrackTags{}) << "not taken in yet";
    WriteTags(Local(file), tags);
    EXPECT_EQ(ReadTags(Local(file)), tags);
    const QByteArray bytes = Bytes(file);
    EXPECT_EQ(bytes.count("id3 "), 1);
    EXPECT_EQ(damaged::Le(static_cast<std::uint64_t>(bytes.size()) - 8, 4), bytes.mid(4, 4));
}

// Tags set on a WAV writer go after the data wherever it ends: written
// with finish(), cut off by sound written after it, written again by the
// next finish().
TEST_F(ReplayGainTagsTest, WriterPutsTheTagsAfterTheDataWhereverItEnds) {
    TrackTags tags;
    tags.title = "Odd";
    tags.replayGain = Gains("-2.00 dB", "0.700000");
    const QString file = path("odd.wav");
    const int fd = ::open(Local(file).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    PcmWaveWriter writer(fd, WaveFormat{1, 8, 8000});
    const std::vector<std::uint8_t> sound{0x80, 0x90, 0xa0};
    writer.write(sound.data(), sound.size());
    writer.setTags(tags);
    writer.finish();
    EXPECT_EQ(ReadTags(Local(file)), tags);
    writer.write(sound.data(), 2);
    EXPECT_EQ(ReadTags(Local(file)), TrackTags{}) << "cut off by the sound";
    writer.close();
    EXPECT_EQ(ReadTags(Local(file)), tags);
    EXPECT_EQ(writer.fileBytes(), static_cast<std::uint64_t>(QFileInfo(file).size()));
    const kavoth::test::TestWav wav = kavoth::test::ReadWavData(file);
    EXPECT_EQ(wav.data, (std::vector<std::uint8_t>{0x80, 0x90, 0xa0, 0x80, 0x90}));
}

} // namespace
} // namespace kavoth::audio::test
