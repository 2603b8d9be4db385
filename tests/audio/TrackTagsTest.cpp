// Tags in the track files, as readers the project did not write see them:
// ffprobe and libsndfile for the WAV INFO list, metaflac for the FLAC
// Vorbis comments, and Python's wave, sox and ffmpeg for the samples, which
// must come out as they went in.
#include "audio/TrackTags.h"
#include "DamagedTracks.h"
#include "audio/PcmWaveWriter.h"
#include "support/FileBytes.h"
#include "support/SmallFileSystem.h"
#include "support/TestWav.h"
#include "support/WavReaders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <map>

using kavoth::audio::PcmWaveWriter;
using kavoth::audio::ReadTags;
using kavoth::audio::TagError;
using kavoth::audio::TrackTags;
using kavoth::audio::WaveFormat;
using kavoth::audio::WriteTags;
namespace test = kavoth::test;

namespace {

using kavoth::test::Bytes;
using kavoth::test::Local;
using kavoth::test::Put;

using Tags = std::map<std::string, std::string>;

const TrackTags kFull{"Björk & Band", "Live at the Hall", "1999", "Rock", "Intro (Take 2)"};

QByteArray Le32(std::uint32_t v) {
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        out.append(static_cast<char>(v >> (8 * i)));
    }
    return out;
}

QByteArray Chunk(const char* id, const QByteArray& body) {
    QByteArray out = QByteArray(id, 4) + Le32(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() % 2 != 0) {
        out.append('\0');
    }
    return out;
}

Tags MetaflacTags(const QString& path) {
    const auto run = test::RunProgram("metaflac", {"--export-tags-to=-", path});
    EXPECT_EQ(run.exitCode, 0) << run.err.data();
    Tags tags;
    for (const QByteArray& line : run.out.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) {
            tags[line.left(eq).toStdString()] = line.mid(eq + 1).toStdString();
        }
    }
    return tags;
}

const Tags kFullByFfprobe{{"artist", "Björk & Band"},
                          {"album", "Live at the Hall"},
                          {"date", "1999"},
                          {"genre", "Rock"},
                          {"title", "Intro (Take 2)"}};

// Samples that do not compress to nothing, from a fixed seed.
std::vector<short> Noise(std::size_t count) {
    std::vector<short> samples(count);
    std::uint32_t state = 12345;
    for (short& s : samples) {
        state = state * 1664525u + 1013904223u;
        s = static_cast<short>(state >> 18);
    }
    return samples;
}

class TrackTagsTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    // A track as the recorder writes it, with `frames` frames of a ramp.
    QString Track(const QString& name, const WaveFormat& format, int frames, bool finished = true) {
        const QString file = path(name);
        const int fd = ::open(Local(file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        samples_.clear();
        for (int i = 0; i < frames * format.bytesPerFrame(); ++i) {
            samples_.push_back(static_cast<std::uint8_t>(i * 7 + 3));
        }
        PcmWaveWriter writer(fd, format);
        writer.write(samples_.data(), samples_.size());
        writer.close();
        if (!finished && samples_.size() % 2 != 0) {
            // As a killed recorder leaves an odd data chunk: the header is up
            // to date, the pad byte that closing adds is missing.
            QByteArray bytes = Bytes(file);
            bytes.chop(1);
            bytes.replace(4, 4, Le32(static_cast<std::uint32_t>(bytes.size() - 8)));
            EXPECT_TRUE(Put(file, bytes));
        }
        return file;
    }

    // Every outside reader opens the file as plain PCM and decodes the very
    // samples that were written.
    void ExpectSamplesUnchanged(const QString& file, const WaveFormat& format) {
        for (const auto& reader : test::OutsideReaders()) {
            SCOPED_TRACE(reader.name);
            const test::ReaderView view = reader.read(file, true);
            ASSERT_TRUE(view.opened) << view.error;
            EXPECT_EQ(view.channels, format.channels);
            EXPECT_EQ(view.bits, format.bitsPerSample);
            EXPECT_EQ(view.rate, format.sampleRate);
            EXPECT_EQ(view.data, samples_);
            if (!view.formatTag.empty()) {
                EXPECT_EQ(view.formatTag, "0x0001");
            }
        }
    }

    QTemporaryDir dir_;
    std::vector<std::uint8_t> samples_;
};

TEST_F(TrackTagsTest, WavTagsAreReadByOutsideReadersAndTheSamplesStayAsTheyWere) {
    const struct {
        const char* name;
        WaveFormat format;
        int frames;
        bool finished;
    } cases[] = {
        {"16-bit stereo", {2, 16, 44100}, 4410, true},
        {"8-bit mono, odd data with its pad byte", {1, 8, 8000}, 801, true},
        {"8-bit mono, odd data left without its pad byte", {1, 8, 8000}, 801, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file =
            Track(QString("%1.wav").arg(&c - cases), c.format, c.frames, c.finished);
        const QByteArray before = Bytes(file);
        WriteTags(Local(file), kFull);
        const QByteArray after = Bytes(file);

        EXPECT_EQ(test::FfprobeTags(file), kFullByFfprobe);
        const test::TestWav sndfile = test::ReadWav(file);
        ASSERT_TRUE(sndfile.opened);
        EXPECT_EQ(sndfile.strings.at(SF_STR_ARTIST), "Björk & Band");
        EXPECT_EQ(sndfile.strings.at(SF_STR_TITLE), "Intro (Take 2)");
        EXPECT_EQ(sndfile.strings.at(SF_STR_ALBUM), "Live at the Hall");
        ExpectSamplesUnchanged(file, c.format);

        // Only the RIFF size changed in what was there; the list follows
        // the data chunk and its pad byte, at an even offset.
        const qsizetype dataEnd =
            PcmWaveWriter::kHeaderBytes + static_cast<qsizetype>(samples_.size());
        EXPECT_EQ(after.mid(8, dataEnd - 8), before.mid(8, dataEnd - 8));
        const qsizetype list = dataEnd + dataEnd % 2;
        EXPECT_EQ(after.mid(list, 4), "LIST");
        EXPECT_EQ(after.mid(list + 8, 4), "INFO");
        EXPECT_EQ(after.mid(4, 4), Le32(static_cast<std::uint32_t>(after.size() - 8)));
    }
}

TEST_F(TrackTagsTest, NewWavTagsReplaceTheOldOnesAndNoTagsLeaveTheFileAsRecorded) {
    const WaveFormat format{2, 16, 22050};
    const QString file = Track("t.wav", format, 1000);
    const QByteArray recorded = Bytes(file);

    WriteTags(Local(file), kFull);
    WriteTags(Local(file), {"", "", "2001", "", "Renamed"});
    EXPECT_EQ(test::FfprobeTags(file), (Tags{{"date", "2001"}, {"title", "Renamed"}}));
    // One list only: the file is the recording and the new list.
    EXPECT_EQ(Bytes(file).size(), recorded.size() + 12 + (8 + 6) + (8 + 8));
    ExpectSamplesUnchanged(file, format);

    WriteTags(Local(file), {});
    EXPECT_EQ(Bytes(file), recorded);
}

TEST_F(TrackTagsTest, OtherProgramsChunksAfterTheDataAreKept) {
    const WaveFormat format{1, 16, 8000};
    const QString file = Track("t.wav", format, 500);
    QByteArray bytes = Bytes(file);
    // An INFO list of another program, then a cue chunk after it.
    const QByteArray oldInfo = Chunk("LIST", "INFO" + Chunk("ICMT", QByteArray("old note\0", 9)));
    const QByteArray cue =
        Chunk("cue ", Le32(1) + Le32(1) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(100));
    bytes += oldInfo + cue;
    bytes.replace(4, 4, Le32(static_cast<std::uint32_t>(bytes.size() - 8)));
    ASSERT_TRUE(Put(file, bytes));
    const qsizetype oldInfoAt = bytes.size() - cue.size() - oldInfo.size();

    WriteTags(Local(file), kFull);
    const QByteArray after = Bytes(file);
    // The old list is blanked where it stands, the cue chunk stays, and the
    // new list comes last.
    EXPECT_EQ(after.mid(oldInfoAt, 4), "JUNK");
    EXPECT_EQ(after.mid(oldInfoAt + 4, oldInfo.size() - 4), oldInfo.mid(4));
    EXPECT_EQ(after.mid(oldInfoAt + oldInfo.size(), cue.size()), cue);
    EXPECT_EQ(after.mid(bytes.size(), 4), "LIST");
    EXPECT_EQ(test::FfprobeTags(file), kFullByFfprobe);
    ExpectSamplesUnchanged(file, format);

    // Tagging again replaces only the trailing list.
    WriteTags(Local(file), {"A", "", "", "", ""});
    EXPECT_EQ(Bytes(file).mid(8, bytes.size() - 8), after.mid(8, bytes.size() - 8));
    EXPECT_EQ(test::FfprobeTags(file), (Tags{{"artist", "A"}}));
}

TEST_F(TrackTagsTest, Rf64TagsGoIntoTheDs64RiffSize) {
    // A small file laid out as the recorder's RF64 tracks are past 4 GiB.
    const WaveFormat format{2, 16, 44100};
    const QString file = Track("t.wav", format, 300);
    QByteArray bytes = Bytes(file);
    const auto le64 = [](std::uint64_t v) {
        return Le32(static_cast<std::uint32_t>(v)) + Le32(v >> 32);
    };
    const std::uint64_t data = samples_.size();
    bytes.replace(0, 4, "RF64");
    bytes.replace(4, 4, Le32(0xFFFFFFFF));
    bytes.replace(12, 4, "ds64");
    bytes.replace(20, 28, le64(bytes.size() - 8) + le64(data) + le64(data / 4) + Le32(0));
    bytes.replace(76, 4, Le32(0xFFFFFFFF));
    ASSERT_TRUE(Put(file, bytes));

    WriteTags(Local(file), kFull);
    const QByteArray after = Bytes(file);
    EXPECT_EQ(after.mid(20, 8), le64(after.size() - 8));
    EXPECT_EQ(after.mid(4, 4), Le32(0xFFFFFFFF));
    EXPECT_EQ(test::FfprobeTags(file), kFullByFfprobe);
    const test::ReaderView view = test::ReadWithFfmpeg(file, true);
    ASSERT_TRUE(view.opened) << view.error;
    EXPECT_EQ(view.data, samples_);
}

TEST_F(TrackTagsTest, FilesThatAreNotPlainlyOursAreRefusedUntouched) {
    const WaveFormat format{2, 16, 8000};
    const QString stray = Track("stray.wav", format, 100);
    // Samples past the header's data size: a recorder killed between the
    // data and the header. They are not cut off for the tags' sake.
    ASSERT_TRUE(Put(stray, Bytes(stray) + QByteArray(400, '\x11')));
    const QString text = path("notes.txt");
    ASSERT_TRUE(Put(text, "not a sound file at all"));
    for (const QString& file : {stray, text}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray before = Bytes(file);
        EXPECT_THROW(WriteTags(Local(file), kFull), TagError);
        EXPECT_EQ(Bytes(file), before);
    }
    try {
        WriteTags(Local(path("missing.wav")), kFull);
        ADD_FAILURE() << "a missing file was tagged";
    } catch (const TagError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.wav"), std::string::npos);
    }
}

TEST_F(TrackTagsTest, FlacTagsAreEditedInPlaceAndAFileWithoutRoomIsRefused) {
    const QString wav = path("source.wav");
    ASSERT_TRUE(test::WriteWav(wav, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Noise(44100 * 2)));
    const QString padded = path("padded.flac");
    const QString tight = path("tight.flac");
    ASSERT_EQ(test::RunProgram("flac", {"-s", "-f", "-o", padded, wav}).exitCode, 0);
    ASSERT_EQ(test::RunProgram("flac", {"-s", "-f", "--no-padding", "-o", tight, wav}).exitCode, 0);
    const QByteArray paddedBefore = Bytes(padded);

    WriteTags(Local(padded), kFull);
    EXPECT_EQ(MetaflacTags(padded), (Tags{{"ARTIST", "Björk & Band"},
                                          {"ALBUM", "Live at the Hall"},
                                          {"DATE", "1999"},
                                          {"GENRE", "Rock"},
                                          {"TITLE", "Intro (Take 2)"}}));
    WriteTags(Local(padded), {"", "", "", "", "Renamed"});
    EXPECT_EQ(MetaflacTags(padded), (Tags{{"TITLE", "Renamed"}}));
    // Edited within the padding: the file keeps its size, the audio frames
    // their place, and the decoder checks them against the stored MD5.
    const QByteArray after = Bytes(padded);
    EXPECT_EQ(after.size(), paddedBefore.size());
    EXPECT_EQ(after.right(after.size() - 9000), paddedBefore.right(after.size() - 9000));
    EXPECT_EQ(test::RunProgram("flac", {"-t", "-s", padded}).exitCode, 0);

    const QByteArray tightBefore = Bytes(tight);
    try {
        WriteTags(Local(tight), kFull);
        ADD_FAILURE() << "a FLAC file without padding was rewritten";
    } catch (const TagError& error) {
        EXPECT_NE(std::string(error.what()).find("padding"), std::string::npos) << error.what();
    }
    EXPECT_EQ(Bytes(tight), tightBefore);
}

TEST_F(TrackTagsTest, AFullDiskCostsTheTagsNeverTheAudio) {
    // The file fills the small file system to its last page, so a list that
    // grows it finds no room.
    const WaveFormat format{2, 16, 44100};
    const int frames = (256 * 1024 - PcmWaveWriter::kHeaderBytes) / 4;
    const QString plain = Track("plain.wav", format, frames);
    ASSERT_EQ(Bytes(plain).size() % 4096, 0);
    const QString tagged = path("tagged.wav");
    ASSERT_TRUE(QFile::copy(plain, tagged));
    WriteTags(Local(tagged), {"", "", "", "", "x"});
    const QString stage = path("stage");
    ASSERT_TRUE(QDir().mkpath(stage + "/full"));

    const std::string longTitle(6000, 't');
    // $1 the small file system, $2 the track, $3 the helper, $4 the title,
    // $5 the results.
    const QString script = QStringLiteral("cp \"$2\" \"$1/t.wav\" || exit 1\n"
                                          "\"$3\" \"$1/t.wav\" \"$4\" 2> \"$5/err.txt\"\n"
                                          "echo $? > \"$5/rc\"\n"
                                          "cp \"$1/t.wav\" \"$5/after.wav\"\n");
    for (const QString& track : {plain, tagged}) {
        SCOPED_TRACE(track.toStdString());
        QFile::remove(stage + "/after.wav");
        const auto run = test::RunOnSmallFileSystem(
            stage + "/full", Bytes(track).size(), script,
            {track, KAVOTH_WRITE_TAGS, QString::fromStdString(longTitle), stage});
        if (!run.mounted) {
            GTEST_SKIP() << "no private tmpfs here: " << run.error.toStdString();
        }
        EXPECT_EQ(Bytes(stage + "/rc").trimmed(), "1");
        EXPECT_TRUE(Bytes(stage + "/err.txt").contains("No space left on device"))
            << Bytes(stage + "/err.txt").data();
        const QString after = stage + "/after.wav";
        // Untagged, it is the recording byte for byte; tagged before, it
        // lost its old tags and nothing else.
        EXPECT_EQ(Bytes(after), Bytes(plain));
        ExpectSamplesUnchanged(after, format);
    }
}

// Tags another program wrote are read as it wrote them: ffmpeg puts its
// INFO list before the data, metaflac its comments in a FLAC file beside a
// cue sheet and a picture. New tags then replace them: ffmpeg's list is
// blanked where it stands, and the FLAC file still decodes to the samples
// its checksum was taken of.
TEST_F(TrackTagsTest, TagsOfOtherProgramsAreReadAndReplaced) {
    const TrackTags theirs{"Their Artist", "Their Album", "2001", "Jazz", "Their Title"};
    // 0.2 s, a whole number of CD sectors, as a cue sheet wants.
    const QString wav = path("ffmpeg.wav");
    ASSERT_EQ(test::RunProgram(
                  "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2",
                             "-ac", "2", "-metadata", "artist=Their Artist", "-metadata",
                             "album=Their Album", "-metadata", "date=2001", "-metadata",
                             "genre=Jazz", "-metadata", "title=Their Title", wav})
                  .exitCode,
              0);
    const QByteArray made = Bytes(wav);
    ASSERT_LT(made.indexOf("LIST"), made.indexOf("data")) << "ffmpeg's list comes first";
    const QString flac = path("metaflac.flac");
    ASSERT_EQ(test::RunProgram("flac", {"-s", "-f", "-o", flac, wav}).exitCode, 0);
    const QString cue = path("sheet.cue");
    ASSERT_TRUE(Put(cue, "FILE \"ffmpeg.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
    const QString image = path("cover.png");
    ASSERT_TRUE(Put(image, QByteArray(100, '\x5a')));
    const auto metaflac = test::RunProgram(
        "metaflac", {"--remove-all-tags", "--set-tag=ARTIST=Their Artist",
                     "--set-tag=ALBUM=Their Album", "--set-tag=DATE=2001", "--set-tag=GENRE=Jazz",
                     "--set-tag=TITLE=Their Title", "--import-cuesheet-from=" + cue,
                     "--import-picture-from=3|image/png|Cover|16x16x24|" + image, flac});
    ASSERT_EQ(metaflac.exitCode, 0) << metaflac.err.data();
    for (const QString& file : {wav, flac}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(ReadTags(Local(file)), theirs);
        const TrackTags ours{"", "", "", "", "Ours"};
        WriteTags(Local(file), ours);
        EXPECT_EQ(ReadTags(Local(file)), ours);
        Tags seen = test::FfprobeTags(file);
        seen.erase("encoder");
        EXPECT_EQ(seen, (Tags{{"title", "Ours"}}));
    }
    EXPECT_EQ(test::RunProgram("flac", {"-t", "-s", flac}).exitCode, 0);
    const auto listed =
        test::RunProgram("metaflac", {"--list", "--block-type=CUESHEET,PICTURE", flac});
    EXPECT_TRUE(listed.out.contains("type: 5 (CUESHEET)") &&
                listed.out.contains("type: 6 (PICTURE)"))
        << listed.out.data();
}

// Damaged files and those of programs that never went back to fill in
// their sizes: reading and writing tags ends promptly, with the tags the
// file holds or a clear error, and a refused file stays as it was.
TEST_F(TrackTagsTest, DamagedFilesAreTaggedOrRefusedPromptly) {
    namespace damaged = kavoth::audio::test;
    // What the child answers: "ok" and the tags, or "error" and why.
    const auto outcome = [](const auto& work) {
        try {
            return "ok\n" + work();
        } catch (const TagError& error) {
            return "error\n" + QByteArray(error.what());
        }
    };
    const auto ok = [](const TrackTags& tags) {
        return ("ok\n" + damaged::TagLines(tags)).toStdString();
    };
    for (const damaged::DamagedTrack& track : damaged::DamagedTracks(path("scratch.flac"))) {
        SCOPED_TRACE(track.name);
        const QString file = path(QString(track.name).replace(' ', '_') + track.suffix);
        ASSERT_TRUE(Put(file, track.bytes));
        const auto read = [&] {
            return outcome([&] { return damaged::TagLines(ReadTags(Local(file))); });
        };
        const auto expectRefused = [&](const QByteArray& out) {
            EXPECT_TRUE(out.startsWith("error\n") && out.contains(QFile::encodeName(file)))
                << out.toStdString();
        };

        damaged::BoundedRun run = damaged::RunBounded(read);
        EXPECT_TRUE(run.ended) << "reading: " << run.failure;
        if (track.tags) {
            EXPECT_EQ(run.out.toStdString(), ok(*track.tags));
        } else {
            expectRefused(run.out);
        }

        run = damaged::RunBounded([&] {
            return outcome([&] {
                WriteTags(Local(file), kFull);
                return QByteArray();
            });
        });
        if (!run.ended) {
            ADD_FAILURE() << "writing: " << run.failure;
            continue;
        }
        if (!track.taggable) {
            expectRefused(run.out);
            EXPECT_EQ(Bytes(file), track.bytes);
            continue;
        }
        EXPECT_EQ(run.out.toStdString(), "ok\n");
        run = damaged::RunBounded(read);
        EXPECT_TRUE(run.ended) << "reading back: " << run.failure;
        EXPECT_EQ(run.out.toStdString(), ok(kFull));
        EXPECT_EQ(test::FfprobeTags(file), kFullByFfprobe);
        const test::TestWav sndfile = test::ReadWav(file);
        EXPECT_TRUE(sndfile.opened);
        EXPECT_EQ(sndfile.samples, damaged::DamagedSamples());
    }
}

} // namespace
