// Joining and splitting finished track files: the samples come back exactly,
// every format keeps its own, and an edit that cannot be made (bad input,
// a full disk) leaves the tracks as they were and nothing else behind.

#include "DamagedTracks.h"
#include "support/FileBytes.h"
#include "support/FlacReaders.h"
#include "support/GeneratedSide.h"
#include "support/SmallFileSystem.h"
#include "support/TestWav.h"

#include "trackedit/TrackFileEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

using kavoth::test::ProgramRun;
using kavoth::test::ReadWav;
using kavoth::test::RunProgram;
using kavoth::test::WriteWav;
using kavoth::trackedit::EditResult;
using kavoth::trackedit::FindPauses;
using kavoth::trackedit::JoinTracks;
using kavoth::trackedit::SplitRunAt;
using kavoth::trackedit::SplitTrack;
using kavoth::trackedit::SplitTrackAt;

namespace {

using kavoth::test::Bytes;

// One row of the format table that the parameterised tests run over. GetParam() hands it to a
// test, which writes its input tracks in this format and expects the results to have the same one.
struct TrackFormat {
    // It becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from the other rows' names, or googletest refuses the suite.
    const char* name;
    int rate;
    int channels;
    // A libsndfile format word: the file type (WAV, FLAC, AIFF) or-ed with the sample encoding. It
    // goes to WriteWav as it is and is compared whole with what ReadWav reports, so a change of
    // either half fails the test.
    int format;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TrackFormat. Without it a failure would show the parameter as raw bytes.
void PrintTo(const TrackFormat& format, std::ostream* os) {
    *os << format.name;
}

// Noise that shows a frame moved, dropped or doubled; multiples of 256 so
// that 8-bit files hold it exactly.
std::vector<short> Noise(std::int64_t frames, int channels, std::uint32_t seed) {
    // Samples are interleaved, so the vector holds frames times channels values: 1000 stereo
    // frames are 2000 shorts. Elsewhere too a frame number has to be multiplied by the channels
    // before it indexes such a vector.
    std::vector<short> samples(static_cast<std::size_t>(frames * channels));
    for (short& s : samples) {
        // A linear congruential step that relies on unsigned arithmetic wrapping at 32 bits. The
        // same seed gives the same samples on every platform, which lets a test make its expected
        // data a second time instead of keeping it.
        seed = seed * 1664525U + 1013904223U;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period. A byte of 0 gives -32768, 128 gives 0 and 255 gives 32512, so the result stays
        // within a short.
        s = static_cast<short>(static_cast<int>(seed >> 24) * 256 - 32768);
    }
    return samples;
}

// Takes the first part by value, so a temporary is moved in and extended, while a named vector is
// copied and stays usable afterwards. The order of the arguments is the order in time.
std::vector<short> Joined(std::vector<short> a, const std::vector<short>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives each test an empty folder of its own. Tests write their input there, make an edit and then
// compare the folder's whole list of files, so that a forgotten temporary file fails them as
// surely as a wrong sample does.
class TrackFileEdit : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Everything in the folder, hidden files included.
    QStringList files() const {
        // Sorted by name, so the result can be compared with a literal list in that order. Folders
        // are left out, so a test may make subfolders without changing the list.
        return QDir(dir_.path())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The folder and what is in it are removed when the fixture is destroyed, also after a failed
    // assertion. Files do not pass from one test to the next, but they do stay from case to case
    // inside one test.
    QTemporaryDir dir_;
};

class TrackFileEditFormats : public TrackFileEdit,
                             public ::testing::WithParamInterface<TrackFormat> {};

// More frames than one block of the copy, so that the joins of the blocks
// are crossed too.
constexpr std::int64_t kFirstFrames = 70001;
// Together with the first length this makes 71235 frames, the length of the track that the split
// tests cut up.
constexpr std::int64_t kSecondFrames = 1234;

TEST_P(TrackFileEditFormats, JoinAppendsTheSecondTrackSampleForSample) {
    const TrackFormat& f = GetParam();
    // The two tracks get different seeds, so that tracks joined in the wrong order, or one of them
    // joined twice, do not compare equal to the expected samples.
    const auto a = Noise(kFirstFrames, f.channels, 1);
    const auto b = Noise(kSecondFrames, f.channels, 2);
    // The names have no suffix, so the format of the result cannot be taken from the file name.
    ASSERT_TRUE(WriteWav(path("Track001"), f.rate, f.channels, f.format, a));
    ASSERT_TRUE(WriteWav(path("Track002"), f.rate, f.channels, f.format, b));

    const EditResult result = JoinTracks(path("Track001"), path("Track002"));
    ASSERT_TRUE(result) << result.error.toStdString();
    EXPECT_TRUE(result.warning.isEmpty());

    // The result takes the first track's name and the second track is gone. Any temporary file
    // left in the folder would show up here as well.
    EXPECT_EQ(files(), QStringList({"Track001"}));
    const auto joined = ReadWav(path("Track001"));
    ASSERT_TRUE(joined.opened);
    EXPECT_EQ(joined.info.format, f.format);
    EXPECT_EQ(joined.info.samplerate, f.rate);
    EXPECT_EQ(joined.info.channels, f.channels);
    EXPECT_TRUE(joined.samples == Joined(a, b)) << joined.framesRead << " frames";
}

TEST_P(TrackFileEditFormats, TheTwoPartsOfASplitAreTheTrack) {
    const TrackFormat& f = GetParam();
    const auto track = Noise(kFirstFrames + kSecondFrames, f.channels, 3);
    ASSERT_TRUE(WriteWav(path("Track001"), f.rate, f.channels, f.format, track));

    // The cut is the number of the first frame of the second part, counted from 0. Frames 0 to
    // 70000 stay under the old name, and the 1234 frames from 70001 on go to the new one.
    const EditResult result = SplitTrack(path("Track001"), kFirstFrames, path("Track002"));
    ASSERT_TRUE(result) << result.error.toStdString();

    EXPECT_EQ(files(), QStringList({"Track001", "Track002"}));
    const auto head = ReadWav(path("Track001"));
    const auto tail = ReadWav(path("Track002"));
    ASSERT_TRUE(head.opened && tail.opened);
    EXPECT_EQ(head.info.format, f.format);
    EXPECT_EQ(tail.info.format, f.format);
    EXPECT_EQ(tail.info.samplerate, f.rate);
    EXPECT_EQ(head.framesRead, kFirstFrames);
    EXPECT_EQ(tail.framesRead, kSecondFrames);
    EXPECT_TRUE(Joined(head.samples, tail.samples) == track);
}

// A side cut into several tracks at once: the parts, in order, are the
// track; the progress counts every frame once.
TEST_P(TrackFileEditFormats, ThePartsOfASplitIntoManyAreTheTrack) {
    const TrackFormat& f = GetParam();
    const std::int64_t length = kFirstFrames + kSecondFrames;
    const auto track = Noise(length, f.channels, 4);
    ASSERT_TRUE(WriteWav(path("Side"), f.rate, f.channels, f.format, track));

    // Chosen for the edges: a part of one frame at the start, at the end and just after frame
    // 65536. With a length of 71235 the five parts hold 1, 65535, 1, 5697 and 1 frames.
    const std::vector<std::int64_t> cuts{1, 65536, 65537, length - 1};
    std::int64_t done = 0;
    std::int64_t total = 0;
    // Four cuts make five parts but take only four new names, since the first part stays under the
    // name of the track that is cut.
    const EditResult result =
        SplitTrackAt(path("Side"), cuts, {path("P2"), path("P3"), path("P4"), path("P5")},
                     [&](std::int64_t d, std::int64_t t) {
                         // Strictly greater, starting from 0: a report of no progress, or the same
                         // count reported twice, fails. Together with the check of the last value
                         // after the call, this shows that the count rises to the track's length
                         // and ends there.
                         EXPECT_GT(d, done);
                         done = d;
                         total = t;
                     });
    ASSERT_TRUE(result) << result.error.toStdString();
    EXPECT_EQ(done, length);
    EXPECT_EQ(total, length);

    EXPECT_EQ(files(), QStringList({"P2", "P3", "P4", "P5", "Side"}));
    std::vector<short> all;
    std::vector<std::int64_t> lengths;
    // The order in time, not the sorted order of the folder: the first part is still called Side,
    // which sorts after P5. The parts have to be put together in this order to equal the track.
    for (const char* name : {"Side", "P2", "P3", "P4", "P5"}) {
        const auto part = ReadWav(path(name));
        ASSERT_TRUE(part.opened) << name;
        EXPECT_EQ(part.info.format, f.format) << name;
        lengths.push_back(part.framesRead);
        all = Joined(all, part.samples);
    }
    EXPECT_EQ(lengths, (std::vector<std::int64_t>{1, 65535, 1, length - 65538, 1}));
    EXPECT_TRUE(all == track);
}

// A run of three tracks cut anew: the parts, in order, are the run; the
// first parts keep the tracks' names, further ones take the new names, and
// tracks left over go.
TEST_P(TrackFileEditFormats, ARunOfTracksCutAnewIsTheRun) {
    const TrackFormat& f = GetParam();
    const std::int64_t a = kFirstFrames;
    const std::int64_t b = kSecondFrames;
    const std::int64_t c = 5000;
    // The expected run is built in memory from three seeds and later sliced into the input tracks,
    // so the input and the expected result come from the same samples. It has 70001 + 1234 + 5000
    // = 76235 frames.
    const std::vector<short> run =
        Joined(Joined(Noise(a, f.channels, 5), Noise(b, f.channels, 6)), Noise(c, f.channels, 7));
    // Cuts are frame numbers counted from the start of the whole run, not of a track. The number
    // of new names is the number of parts less the number of tracks: three cuts make four parts,
    // so three tracks need one more name, while two parts need none and leave T3 to be removed.
    // For "into four" the cuts are 1000, 70601 and 71235, which gives parts of 1000, 69601, 634
    // and 5000 frames.
    const struct {
        const char* name;
        std::vector<std::int64_t> cuts;
        std::vector<QString> newNames;
        std::vector<std::int64_t> lengths; // of the parts, in order
        QStringList files;
    } cases[] = {
        // Inside the first track, inside the second, at the third's start.
        {"into four",
         {1000, a + 600, a + b},
         {"T4"},
         {1000, a - 400, b - 600, c},
         {"T1", "T2", "T3", "T4"}},
        // Across the first track's end.
        {"into two", {a + 100}, {}, {a + 100, b - 100 + c}, {"T1", "T2"}},
        {"into one", {}, {}, {a + b + c}, {"T1"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share one folder, so what the case before left has to go first. A T4 still
        // there from "into four" would otherwise show up in the list of files of the later cases.
        for (const QString& name : files()) {
            QFile::remove(path(name));
        }
        // Iterator offsets below are in samples, so the frame numbers are multiplied by this. Each
        // slice starts where the one before it ends, so no frame of the run is left out or written
        // twice.
        const std::size_t channels = static_cast<std::size_t>(f.channels);
        ASSERT_TRUE(WriteWav(path("T1"), f.rate, f.channels, f.format,
                             std::vector<short>(run.begin(), run.begin() + a * channels)));
        ASSERT_TRUE(WriteWav(
            path("T2"), f.rate, f.channels, f.format,
            std::vector<short>(run.begin() + a * channels, run.begin() + (a + b) * channels)));
        ASSERT_TRUE(WriteWav(path("T3"), f.rate, f.channels, f.format,
                             std::vector<short>(run.begin() + (a + b) * channels, run.end())));
        std::vector<QString> newPaths;
        for (const QString& name : k.newNames) {
            newPaths.push_back(path(name));
        }
        std::int64_t done = 0;
        const EditResult result = SplitRunAt({path("T1"), path("T2"), path("T3")}, k.cuts, newPaths,
                                             [&](std::int64_t d, std::int64_t t) {
                                                 EXPECT_GT(d, done);
                                                 // The total is that of the whole run from the first
                                                 // report on, not that of the track being read at the
                                                 // moment.
                                                 EXPECT_EQ(t, a + b + c);
                                                 done = d;
                                             });
        ASSERT_TRUE(result) << result.error.toStdString();
        EXPECT_EQ(done, a + b + c);
        EXPECT_EQ(files(), k.files);
        std::vector<short> all;
        std::vector<std::int64_t> lengths;
        // The sorted names T1 to T4 are also the order of the parts in time, so the expected list
        // of files can serve as the reading order.
        for (const QString& name : k.files) {
            const auto part = ReadWav(path(name));
            ASSERT_TRUE(part.opened) << name.toStdString();
            EXPECT_EQ(part.info.format, f.format) << name.toStdString();
            EXPECT_EQ(part.info.samplerate, f.rate) << name.toStdString();
            lengths.push_back(part.framesRead);
            all = Joined(all, part.samples);
        }
        EXPECT_EQ(lengths, k.lengths);
        EXPECT_TRUE(all == run);
    }
}

// The first argument is left empty, so the test names start with the suite and have no prefix. Six
// formats times the four TEST_P tests above make 24 tests, each named after its format by the
// function at the end.
INSTANTIATE_TEST_SUITE_P(
    , TrackFileEditFormats,
    ::testing::Values(
        // As the recorder writes its tracks.
        TrackFormat{"Wav16Stereo", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        TrackFormat{"Wav8Mono", 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        TrackFormat{"Flac16Stereo", 48000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        TrackFormat{"Flac8Mono", 22050, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_S8},
        // Through libsndfile in their own formats.
        TrackFormat{"Aiff24Mono", 96000, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        TrackFormat{"WavFloatStereo", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT}),
    [](const auto& info) { return std::string(info.param.name); });

// The recorder's tracks keep the recorder's own header (format tag 1 and a
// JUNK chunk kept for growing into RF64), not libsndfile's.
TEST_F(TrackFileEdit, RecorderTracksKeepTheirPlainPcmHeader) {
    const int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    ASSERT_TRUE(WriteWav(path("a.wav"), 44100, 2, format, Noise(1000, 2, 4)));
    ASSERT_TRUE(WriteWav(path("b.wav"), 44100, 2, format, Noise(1000, 2, 5)));
    ASSERT_TRUE(JoinTracks(path("a.wav"), path("b.wav")));
    const QByteArray bytes = Bytes(path("a.wav"));
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(bytes.mid(12, 4), "JUNK");
    // The data chunk's tag starts at byte 72, and its four bytes are followed by four of size, so
    // the samples start at byte 80. A header of any other length moves the tag and fails here.
    EXPECT_EQ(bytes.mid(80 - 8, 4), "data");
    // 2000 stereo frames of 16 bits are 8000 bytes, which makes 8080 in all. The exact size also
    // shows that nothing is written after the samples.
    EXPECT_EQ(bytes.size(), 80 + 2000 * 4);
}

// FLAC results are written as the recorder writes its FLAC tracks, with the
// empty tag block and the padding that tags are later written into.
TEST_F(TrackFileEdit, FlacResultsKeepTheRoomForTags) {
    const int format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    ASSERT_TRUE(WriteWav(path("a.flac"), 44100, 2, format, Noise(5000, 2, 4)));
    ASSERT_TRUE(WriteWav(path("b.flac"), 44100, 2, format, Noise(3000, 2, 5)));
    ASSERT_TRUE(JoinTracks(path("a.flac"), path("b.flac")));
    // The split works on the result of the join, so a.flac has been written by both edits when its
    // blocks are looked at. The joined track has 8000 frames, and c.flac gets the last 2000.
    ASSERT_TRUE(SplitTrack(path("a.flac"), 6000, path("c.flac")));
    for (const char* name : {"a.flac", "c.flac"}) {
        SCOPED_TRACE(name);
        const kavoth::test::FlacMetadata meta = kavoth::test::ListWithMetaflac(path(name));
        ASSERT_TRUE(meta.ok) << meta.error;
        // The FLAC format puts STREAMINFO first, so the tags and the padding are blocks 1 and 2.
        // This has to be an ASSERT, as the lines below index the list.
        ASSERT_EQ(meta.blocks.size(), 3u);
        EXPECT_EQ(meta.blocks[1].type, "VORBIS_COMMENT");
        EXPECT_EQ(meta.blocks[2].type, "PADDING");
        EXPECT_GE(meta.blocks[2].length, 8192);
        // flac -t decodes the whole file and compares the sound with the MD5 sum in its header, so
        // a sum that does not fit the samples is found as well. -s keeps it quiet except for
        // errors.
        const ProgramRun test = RunProgram("flac", {"-t", "-s", path(name)});
        EXPECT_EQ(test.exitCode, 0) << test.err.toStdString();
    }
    const kavoth::test::FlacDecode tail = kavoth::test::DecodeWithFlac(path("c.flac"), 16);
    ASSERT_TRUE(tail.ok) << tail.error;
    // Made again from the seed that b.flac was written with. Its sound starts at frame 5000 of the
    // joined track, so the cut at 6000 lies 1000 frames into it, which is sample 2000 of the
    // interleaved data.
    const auto b = Noise(3000, 2, 5);
    EXPECT_TRUE(std::equal(tail.samples.begin(), tail.samples.end(), b.begin() + 2 * 1000));
    EXPECT_EQ(tail.samples.size(), 2u * 2000);
}

TEST_F(TrackFileEdit, EditsThatCannotBeMadeChangeNothing) {
    const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    ASSERT_TRUE(WriteWav(path("a.wav"), 44100, 2, wav16, Noise(1000, 2, 6)));
    ASSERT_TRUE(WriteWav(path("rate.wav"), 48000, 2, wav16, Noise(10, 2, 7)));
    ASSERT_TRUE(WriteWav(path("mono.wav"), 44100, 1, wav16, Noise(10, 1, 8)));
    ASSERT_TRUE(
        WriteWav(path("8bit.wav"), 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, Noise(10, 2, 9)));
    ASSERT_TRUE(
        WriteWav(path("b.flac"), 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, Noise(10, 2, 10)));
    {
        QFile garbage(path("garbage.wav"));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(3000, 'x'));
    }
    // Taken after the last input file is written. Names and contents are kept in the same order,
    // so contents[i] belongs to before[i].
    const QStringList before = files();
    std::vector<QByteArray> contents;
    for (const QString& name : before) {
        contents.push_back(Bytes(path(name)));
    }

    // Each case is right except for one thing, and the fragment is the part of the message that
    // tells what that is. The edits run one after another on the same files, so a case relies on
    // those before it having changed nothing.
    const struct {
        const char* name;
        std::function<EditResult()> edit;
        const char* fragment;
    } cases[] = {
        {"other rate", [&] { return JoinTracks(path("a.wav"), path("rate.wav")); }, "48000 Hz"},
        {"other channels", [&] { return JoinTracks(path("a.wav"), path("mono.wav")); }, "mono"},
        {"other sample size", [&] { return JoinTracks(path("a.wav"), path("8bit.wav")); },
         "formats differ"},
        {"other file format", [&] { return JoinTracks(path("a.wav"), path("b.flac")); },
         "'b.flac' (FLAC) cannot be joined to 'a.wav' (WAV): the file formats differ"},
        {"itself", [&] { return JoinTracks(path("a.wav"), path("a.wav")); }, "itself"},
        {"missing second", [&] { return JoinTracks(path("a.wav"), path("none.wav")); },
         "cannot read 'none.wav'"},
        {"unreadable first", [&] { return JoinTracks(path("garbage.wav"), path("a.wav")); },
         "cannot read 'garbage.wav'"},
        {"split at the start", [&] { return SplitTrack(path("a.wav"), 0, path("c.wav")); },
         "between its first and its last"},
        {"split at the end", [&] { return SplitTrack(path("a.wav"), 1000, path("c.wav")); },
         "between its first and its last"},
        {"split past the end", [&] { return SplitTrack(path("a.wav"), 5000, path("c.wav")); },
         "between its first and its last"},
        {"split to a taken name", [&] { return SplitTrack(path("a.wav"), 500, path("mono.wav")); },
         "exists already"},
        {"cuts out of order",
         [&] {
             return SplitTrackAt(path("a.wav"), {600, 500}, {path("c.wav"), path("d.wav")});
         },
         "rising"},
        {"two cuts at one place",
         [&] {
             // Equal cuts would make a part from frame 500 to frame 500, with no sound in it, so
             // they are refused like falling ones.
             return SplitTrackAt(path("a.wav"), {500, 500}, {path("c.wav"), path("d.wav")});
         },
         "rising"},
        {"one name for two parts",
         [&] {
             return SplitTrackAt(path("a.wav"), {400, 500}, {path("c.wav"), path("c.wav")});
         },
         "two parts"},
        {"a name for each cut",
         [&] {
             return SplitTrackAt(path("a.wav"), {400, 500}, {path("c.wav")});
         },
         "no place"},
        {"split into a missing folder",
         [&] { return SplitTrack(path("a.wav"), 500, path("none/c.wav")); }, "none"},
        {"run of other formats",
         [&] {
             // One cut through two tracks makes two parts, which take the tracks' own names. No
             // new name is needed here, so the empty list is right and only the formats are at
             // fault.
             return SplitRunAt({path("a.wav"), path("b.flac")}, {500}, {});
         },
         "the file formats differ"},
        {"run of other rates",
         [&] {
             return SplitRunAt({path("a.wav"), path("rate.wav")}, {500}, {});
         },
         "48000 Hz"},
        {"run with a missing track",
         [&] {
             return SplitRunAt({path("a.wav"), path("none.wav")}, {500}, {});
         },
         "cannot read 'none.wav'"},
        {"run with a track twice",
         [&] {
             return SplitRunAt({path("a.wav"), path("a.wav")}, {500}, {});
         },
         "twice"},
        {"run cut at its end", [&] { return SplitRunAt({path("a.wav")}, {1000}, {path("c.wav")}); },
         "between their first and their last"},
        {"run cuts out of order",
         [&] {
             return SplitRunAt({path("a.wav")}, {600, 500}, {path("c.wav"), path("d.wav")});
         },
         "rising"},
        {"run without a name for a further part",
         [&] {
             // The track has 10 frames, so both cuts lie inside it. They make three parts for one
             // old name and one new one, which is one name short.
             return SplitRunAt({path("8bit.wav")}, {3, 6}, {path("c.wav")});
         },
         "new names"},
        {"run's new part to a taken name",
         [&] { return SplitRunAt({path("8bit.wav")}, {3}, {path("mono.wav")}); }, "exists already"},
        {"run's new part into a missing folder",
         [&] { return SplitRunAt({path("8bit.wav")}, {3}, {path("none/c.wav")}); }, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EditResult result = c.edit();
        EXPECT_FALSE(result);
        EXPECT_TRUE(result.error.contains(c.fragment)) << result.error.toStdString();
        // An ASSERT, because the loop below reads the files by these names, and the later cases
        // need them as they were.
        ASSERT_EQ(files(), before);
        for (std::size_t i = 0; i < contents.size(); ++i) {
            EXPECT_EQ(Bytes(path(before[static_cast<int>(i)])), contents[i])
                << before[static_cast<int>(i)].toStdString();
        }
    }
}

// A new part's name taken while the run is being cut (by another program):
// the parts are not named, the tracks stay as they were and no temporary
// or kept copy is left.
TEST_F(TrackFileEdit, ANameTakenDuringACutLeavesTheRunAsItWas) {
    const int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    ASSERT_TRUE(WriteWav(path("T1.wav"), 44100, 2, format, Noise(3000, 2, 12)));
    ASSERT_TRUE(WriteWav(path("T2.wav"), 44100, 2, format, Noise(2000, 2, 13)));
    const QByteArray t1 = Bytes(path("T1.wav"));
    const QByteArray t2 = Bytes(path("T2.wav"));
    // The run has 5000 frames, so the parts are 1000, 3000 and 1000 long and the third needs the
    // new name. T3.wav is not there when the call starts; the progress callback creates it while
    // the frames are being copied.
    const EditResult result = SplitRunAt({path("T1.wav"), path("T2.wav")}, {1000, 4000},
                                         {path("T3.wav")}, [&](std::int64_t, std::int64_t) {
                                             QFile taken(path("T3.wav"));
                                             // In a lambda ASSERT_TRUE leaves only the lambda, not
                                             // the test, and it compiles only because the lambda
                                             // returns nothing.
                                             ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
                                         });
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.error.contains("T3.wav")) << result.error.toStdString();
    EXPECT_EQ(files(), QStringList({"T1.wav", "T2.wav", "T3.wav"}));
    EXPECT_EQ(Bytes(path("T1.wav")), t1);
    EXPECT_EQ(Bytes(path("T2.wav")), t2);
    // The other program's empty file is still there and still empty: the edit has neither written
    // over it nor removed it while putting things back.
    EXPECT_EQ(Bytes(path("T3.wav")), QByteArray());
}

// The real editor in a process of its own on a small file system: with no
// room for the result the tracks stay byte for byte as they were and no
// temporary file is left; with room the same edit is made.
TEST_F(TrackFileEdit, AFullDiskLeavesTheTracksAsTheyWere) {
    // About 1.2 MB each.
    const int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    ASSERT_TRUE(WriteWav(path("a.wav"), 44100, 2, format, Noise(300000, 2, 10)));
    ASSERT_TRUE(WriteWav(path("b.wav"), 44100, 2, format, Noise(300000, 2, 11)));
    // Measured from the files instead of worked out, headers included. The small file system is
    // made this large plus the case's room, so room is what is left once both tracks are copied
    // there.
    const qint64 used = QFileInfo(path("a.wav")).size() + QFileInfo(path("b.wav")).size();

    // The joined track needs about 2.4 MB beside the two it is made from, which fits into 3 MB but
    // not into 256 kB. The parts of the run are about 400 kB, 1.2 MB and 800 kB, so with 1 MB of
    // room the first fits and the second does not.
    const struct {
        const char* name;
        QString command;
        qint64 room;
        const char* rc;
        const char* after;
    } cases[] = {
        {"join, no room", "join \"$1/a.wav\" \"$1/b.wav\"", 256 * 1024, "1", "a.wav b.wav"},
        {"split, no room", "split \"$1/a.wav\" 100000 \"$1/c.wav\"", 256 * 1024, "1",
         "a.wav b.wav"},
        {"join, room", "join \"$1/a.wav\" \"$1/b.wav\"", 3 * 1024 * 1024, "0", "a.wav"},
        {"split, room", "split \"$1/a.wav\" 100000 \"$1/c.wav\"", 3 * 1024 * 1024, "0",
         "a.wav b.wav c.wav"},
        // The run a+b cut into three, into the two tracks and a new one;
        // the first part (400 kB) is written whole before the disk is full.
        {"run, no room", "splitrun \"$1/a.wav\" \"$1/b.wav\" -- 100000 400000 -- \"$1/c.wav\"",
         1024 * 1024, "1", "a.wav b.wav"},
        {"run, room", "splitrun \"$1/a.wav\" \"$1/b.wav\" -- 100000 400000 -- \"$1/c.wav\"",
         3 * 1024 * 1024, "0", "a.wav b.wav c.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, numbered by its place in the table. The small file
        // system is mounted on "full" inside it, while the results are written beside that, where
        // there is room for them when the small one is full.
        const QString stage = path(QString("stage-%1").arg(&c - cases));
        const QString full = stage + "/full";
        // The order matters. The exit code is saved right after the editor, before another command
        // replaces $?. "same" is written only if both tracks match their originals. If the copying
        // fails, the script ends early without an rc file, and the check of the exit code fails.
        ASSERT_TRUE(QDir().mkpath(full));
        // $1 the small file system, $2 the tracks, $3 the editor, $4 the results.
        const QString script = QStringLiteral("cp \"$2/a.wav\" \"$2/b.wav\" \"$1/\" || exit 1\n"
                                              "\"$3\" ") +
                               c.command +
                               QStringLiteral(" 2> \"$4/err.txt\"\n"
                                              "echo $? > \"$4/rc\"\n"
                                              "cmp -s \"$2/a.wav\" \"$1/a.wav\" && "
                                              "cmp -s \"$2/b.wav\" \"$1/b.wav\" && "
                                              "echo same > \"$4/cmp\"\n"
                                              "ls -A \"$1\" | tr '\\n' ' ' > \"$4/after.txt\"\n");
        const auto run = kavoth::test::RunOnSmallFileSystem(
            full, used + c.room, script, {dir_.path(), KAVOTH_TRACK_EDIT, stage});
        // Mounting may not be allowed where the tests run, for example in a container. The skip
        // leaves the whole test, so the remaining cases are not tried either.
        if (!run.mounted) {
            GTEST_SKIP() << "no private tmpfs here: " << run.error.toStdString();
        }
        EXPECT_EQ(Bytes(stage + "/rc").trimmed(), c.rc) << Bytes(stage + "/err.txt").data();
        EXPECT_EQ(Bytes(stage + "/after.txt").trimmed(), c.after);
        if (QByteArray(c.rc) == "1") {
            // The system's own text for a full disk. Asking for it shows that the editor failed
            // for want of room and not, say, because of a mistyped command, which could also end
            // with 1.
            EXPECT_TRUE(Bytes(stage + "/err.txt").contains("No space left on device"))
                << Bytes(stage + "/err.txt").data();
            EXPECT_EQ(Bytes(stage + "/cmp").trimmed(), "same");
        }
    }
}

// A record side recorded as three tracks, one cut in the middle of a pause
// and one in the middle of a song: read as a run, the side's pauses are
// found as in the side read whole, the pause across two tracks as one,
// and the quiet passage inside a song is not one of them.
TEST_F(TrackFileEdit, ThePausesOfARunAreThoseOfTheWholeSide) {
    constexpr int kRate = 44100;
    const int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // starts holds the first frame of each piece of the side, songs and pauses alike, and ends
    // with the length of the side. Piece p therefore runs from starts[p] up to, but not including,
    // starts[p + 1].
    const auto side = kavoth::test::GenerateSide(kavoth::test::kFourSongSide, kRate);
    const auto& starts = side.starts;
    // In the longest pause (piece 1) and in the third song (piece 6).
    const std::int64_t inPause = starts[1] + kRate;
    // One and a half seconds, or 66150 frames, into the song. A track ending there must not be
    // taken for a pause.
    const std::int64_t inSong = starts[6] + kRate * 3 / 2;
    // Frame numbers are doubled because the samples are interleaved stereo. The end is exclusive,
    // so the three calls below share their borders and together give the whole side once.
    const auto frames = [&](std::int64_t from, std::int64_t to) {
        return std::vector<short>(side.samples.begin() + from * 2, side.samples.begin() + to * 2);
    };
    const std::int64_t end = starts.back();
    ASSERT_TRUE(WriteWav(path("1.wav"), kRate, 2, format, frames(0, inPause)));
    ASSERT_TRUE(WriteWav(path("2.wav"), kRate, 2, format, frames(inPause, inSong)));
    ASSERT_TRUE(WriteWav(path("3.wav"), kRate, 2, format, frames(inSong, end)));
    ASSERT_TRUE(WriteWav(path("side.wav"), kRate, 2, format, side.samples));

    kavoth::engine::SplitSettings settings;
    settings.noiseGate = 132;
    settings.timeGate = 8;
    settings.minSec = 1;
    // The last argument asks for the summary that is checked below. The search of the whole side
    // goes without it, so equal pauses also show that asking for it does not change what is found.
    const auto run = FindPauses({path("1.wav"), path("2.wav"), path("3.wav")}, settings, {}, true);
    ASSERT_TRUE(run) << run.error.toStdString();
    const auto whole = FindPauses({path("side.wav")}, settings);
    ASSERT_TRUE(whole) << whole.error.toStdString();
    EXPECT_EQ(run.finder->Pauses(), whole.finder->Pauses());
    EXPECT_EQ(run.finder->Frames(), end);
    EXPECT_EQ(run.summary.Frames(), end);

    // Four songs are divided by three cuts. The first one's pause has to reach over the border of
    // the first two tracks, which it could not if each track were searched on its own.
    const auto cuts = run.finder->BestCuts(4);
    ASSERT_EQ(cuts.size(), 3u);
    EXPECT_LT(cuts[0].startFrame, inPause) << "one pause across the first two tracks";
    EXPECT_GT(cuts[0].endFrame, inPause);
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        // The numbers of the pieces that the cuts have to fall in, in order. Piece 6, where the
        // run is divided inside a song, is not among them.
        const int piece = std::vector<int>{1, 5, 7}[i];
        SCOPED_TRACE(piece);
        EXPECT_GE(cuts[i].cutFrame, starts[static_cast<std::size_t>(piece)]);
        EXPECT_LT(cuts[i].cutFrame, starts[static_cast<std::size_t>(piece) + 1]);
    }

    // A run of tracks in other formats is not one recording.
    ASSERT_TRUE(WriteWav(path("mono.wav"), kRate, 1, format, std::vector<short>(1000)));
    const auto mixed = FindPauses({path("1.wav"), path("mono.wav")}, settings);
    EXPECT_FALSE(mixed);
    EXPECT_TRUE(mixed.error.contains("mono")) << mixed.error.toStdString();
}

} // namespace

// Damaged tracks whose headers say more than the files hold: the pause
// search (with the run's envelope) reads what is there or says why, promptly
// and without setting aside memory for what the headers claim.
TEST_F(TrackFileEdit, ThePausesOfDamagedTracksAreFoundOrRefusedPromptly) {
    namespace damaged = kavoth::audio::test;
    for (const damaged::DamagedTrack& track : damaged::DamagedTracks(path("scratch.flac"))) {
        SCOPED_TRACE(track.name);
        const QString file = path(QString(track.name).replace(' ', '_') + track.suffix);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(track.bytes), track.bytes.size());
        // Closed before the search starts, so that it finds all the bytes on disk and not some
        // still in the buffer.
        out.close();
        // The outcome comes back as bytes: the number of frames if the search succeeds, or "error
        // " and the message if it does not. The checks below tell the two apart by that prefix.
        const damaged::BoundedRun run = damaged::RunBounded([&] {
            const auto search = FindPauses({file}, kavoth::engine::SplitSettings{}, {}, true);
            return search ? QByteArray::number(search.summary.Frames())
                          : "error " + search.error.toUtf8();
        });
        ASSERT_TRUE(run.ended) << run.failure;
        // Refusing a track is accepted, provided that the message names the file.
        if (run.out.startsWith("error ")) {
            EXPECT_TRUE(run.out.contains(QFileInfo(file).fileName().toUtf8()))
                << run.out.toStdString();
        } else if (track.frames >= 0) {
            // A negative frame count in the table means that no exact number is expected, and then
            // it is enough that the search ends.
            EXPECT_EQ(run.out.toLongLong(), track.frames);
        }
    }
}
