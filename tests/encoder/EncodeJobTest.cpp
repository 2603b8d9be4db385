// Encoding a whole session: the MP3s decode to the tracks' length, carry the
// entries' tags, and failures or Cancel leave the rest as they should.
#include "EncodeJob.h"
#include "EncoderFiles.h"
#include "EncoderSession.h"
#include "EventLoop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavoth::encoder;
using namespace kavoth::encoder::test;
using kavoth::test::ReadWav;
using kavoth::test::TestWav;

namespace {

// LAME pads the stream at both ends; the Info frame tells the decoder how
// much, so the MP3 decodes to exactly the track's length.
constexpr std::int64_t kFrameTolerance = 0;

// Gives each test its own temporary folder, removed afterwards. Because nothing else writes there,
// tests can compare the whole folder content with an exact list.
class EncodeJobTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const QString& name) const { return dir_.path() + "/" + name; }
    QString folder() const { return dir_.path(); }
    // Builds a task without a playlist, using the default tags of entryFor. The MP3 goes into the
    // same folder as the track.
    EncodeTask task(const QString& name) const {
        return EncoderSession::TaskFor(path(name), entryFor(path(name)), QDir(folder()));
    }

    QTemporaryDir dir_;
};

// Takes three tracks from playlist to finished MP3s and reads them back with a separate decoder.
// The title comes from the file name with only its last ending removed, so "002 mono.take.wav"
// becomes "002 mono.take".
TEST_F(EncodeJobTest, SessionOfTracksBecomesTaggedMp3sOfTheRightLength) {
    struct Track {
        QString name;
        int frames;
        int channels;
        int rate;
        // Left empty in the table and filled in below.
        TM3UData entry;
        // What the MP3 must hold.
        QString mp3, title, artist, album, year, genre;
    };
    // 17 characters repeated 12 times and trimmed make 203, far beyond the 30 bytes of an ID3v1
    // field. The accented letters check the text encoding too.
    const QString longArtist = QString("Ensemble Ünïcödé ").repeated(12).trimmed();
    std::vector<Track> tracks = {
        {"001 Track.wav",
         44100 * 2,
         2,
         44100,
         {},
         "001 Track.mp3",
         "001 Track",
         "Artist A",
         "Album A",
         "1977",
         "Rock"},
        {"002 mono.take.wav",
         22050 * 3 + 17,
         1,
         22050,
         {},
         "002 mono.take.mp3",
         "002 mono.take",
         longArtist,
         "Älbum",
         "",
         "Jazz"},
        // A FLAC track as the recorder writes it.
        {"003 Last.flac", 1000, 2, 48000, {}, "003 Last.mp3", "003 Last", "", "", "", ""},
    };
    tracks[0].entry = entryFor(path(tracks[0].name), "Artist A", "Album A", "1977", "Rock");
    // A year of "0" means no year: the MP3 must carry no date.
    tracks[1].entry = entryFor(path(tracks[1].name), longArtist, "Älbum", "0", "Jazz");
    tracks[2].entry = entryFor(path(tracks[2].name), "", "", "", "");
    std::vector<TM3UData> entries;
    for (const Track& t : tracks) {
        if (t.name.endsWith(".flac")) {
            ASSERT_TRUE(writeRecorderFlac(path(t.name), t.frames, t.channels, t.rate));
        } else {
            ASSERT_TRUE(writeWav(path(t.name), t.frames, t.channels, t.rate));
        }
        entries.push_back(t.entry);
    }
    writeSession(path("session.m3u"), entries);

    EncodeJob job(EncoderSession::TasksFromPlaylist(path("session.m3u")), 2);
    // Stops here on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(job.Tasks().size(), tracks.size());
    job.Start();
    // Results are read only after Wait, when no track is still being worked on.
    job.Wait();
    ASSERT_TRUE(job.Finished());

    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        SCOPED_TRACE(t.name.toStdString());
        // Results keep the order of the playlist, whichever track finishes first.
        EXPECT_EQ(job.Result(static_cast<int>(i)).status, EncodeResult::Status::Made)
            << job.Result(static_cast<int>(i)).reason.toStdString();
        const TestWav mp3 = ReadWav(path(t.mp3));
        ASSERT_TRUE(mp3.opened);
        EXPECT_EQ(mp3.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_MPEG);
        EXPECT_EQ(mp3.info.channels, t.channels);
        EXPECT_EQ(mp3.info.samplerate, t.rate);
        // The tolerance is 0, so lengths must match exactly. The second track has 22050 * 3 + 17 =
        // 66167 frames, which is no whole number of MP3 frames, and the third, with 1000, is
        // shorter than a single one.
        EXPECT_NEAR(mp3.framesRead, t.frames, kFrameTolerance);

        // A missing tag reads as an empty string, so an expected "" accepts both a missing and an
        // empty tag.
        const auto tag = [&](int key) {
            const auto it = mp3.strings.find(key);
            return it == mp3.strings.end() ? QString() : it->second;
        };
        EXPECT_EQ(tag(SF_STR_TITLE), t.title);
        EXPECT_EQ(tag(SF_STR_ARTIST), t.artist);
        EXPECT_EQ(tag(SF_STR_ALBUM), t.album);
        EXPECT_EQ(tag(SF_STR_DATE), t.year);
        EXPECT_EQ(tag(SF_STR_GENRE), t.genre);
    }
    // The tag is ID3v2 and opens the file.
    QFile first(path("001 Track.mp3"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The fourth byte is the major version, so this is ID3v2.3.
    EXPECT_EQ(first.read(4), QByteArray("ID3\x03", 4));

    // The exact list also shows that the sources are still there and no temporary file was left.
    EXPECT_EQ(folderContents(folder()),
              QStringList({"001 Track.mp3", "001 Track.wav", "002 mono.take.mp3",
                           "002 mono.take.wav", "003 Last.flac", "003 Last.mp3", "session.m3u"}));
}

TEST_F(EncodeJobTest, MissingAndUnreadableTracksAreReportedAndTheOthersStillMade) {
    ASSERT_TRUE(writeWav(path("a.wav"), 4410));
    ASSERT_TRUE(writeWav(path("d.wav"), 4410));
    {
        // The inner block closes the file, so all its bytes are on disk before the job reads it.
        QFile junk(path("c.wav"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4000, 'x'));
    }
    // b.wav is listed but was never written, which makes it the missing track.
    writeSession(path("session.m3u"), {entryFor(path("a.wav")), entryFor(path("b.wav")),
                                       entryFor(path("c.wav")), entryFor(path("d.wav"))});

    EncodeJob job(EncoderSession::TasksFromPlaylist(path("session.m3u")), 2);
    job.Start();
    job.Wait();

    EXPECT_EQ(job.Result(0).status, EncodeResult::Status::Made);
    EXPECT_EQ(job.Result(1).status, EncodeResult::Status::Failed);
    EXPECT_EQ(job.Result(1).reason, "File not found");
    EXPECT_EQ(job.Result(2).status, EncodeResult::Status::Failed);
    // Only the fixed start is compared, as the rest of the text depends on the cause.
    EXPECT_TRUE(job.Result(2).reason.startsWith("Can not read the file: "))
        << job.Result(2).reason.toStdString();
    EXPECT_EQ(job.Result(3).status, EncodeResult::Status::Made);
    // Neither failed track has left an MP3, not even an empty one.
    EXPECT_EQ(folderContents(folder()),
              QStringList({"a.mp3", "a.wav", "c.wav", "d.mp3", "d.wav", "session.m3u"}));
}

TEST_F(EncodeJobTest, TrackTheEncoderCannotTakeFailsWithTheReason) {
    // MP3 holds one or two channels.
    ASSERT_TRUE(writeWav(path("quad.wav"), 9600, 4, 44100));
    // The file itself is readable, so the failure comes from the encoding step and has a different
    // message from an unreadable track.
    EncodeJob job({task("quad.wav")}, 1);
    job.Start();
    job.Wait();
    EXPECT_EQ(job.Result(0).status, EncodeResult::Status::Failed);
    EXPECT_TRUE(job.Result(0).reason.startsWith("Can not encode the file: "))
        << job.Result(0).reason.toStdString();
    EXPECT_EQ(folderContents(folder()), QStringList({"quad.wav"}));
}

TEST_F(EncodeJobTest, RateMp3DoesNotKnowIsResampled) {
    // MP3 knows no 96 kHz; the track comes out at 48 kHz, as long as it was.
    ASSERT_TRUE(writeWav(path("hires.wav"), 96000 * 2, 2, 96000));
    EncodeJob job({task("hires.wav")}, 1);
    job.Start();
    job.Wait();
    ASSERT_EQ(job.Result(0).status, EncodeResult::Status::Made)
        << job.Result(0).reason.toStdString();
    const TestWav mp3 = ReadWav(path("hires.mp3"));
    ASSERT_TRUE(mp3.opened);
    EXPECT_EQ(mp3.info.samplerate, 48000);
    // Two seconds are 192000 frames at 96 kHz and 96000 at 48 kHz: half the frames, the same
    // duration.
    EXPECT_NEAR(mp3.framesRead, 48000 * 2, kFrameTolerance);
}

TEST_F(EncodeJobTest, CancelLeavesNoPartialFileAndKeepsAnOlderMp3) {
    // Long enough that the encoder is still busy when Cancel comes.
    ASSERT_TRUE(writeWav(path("long.wav"), 44100 * 120));
    ASSERT_TRUE(writeWav(path("next.wav"), 44100));
    {
        // Has the name the new MP3 would get. The block closes it, so its text is on disk before
        // the job starts.
        QFile older(path("long.mp3"));
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older encoding");
    }
    EncodeJob job({task("long.wav"), task("next.wav")}, 1);
    job.Start();
    // Waits until some of the first track is encoded. A Cancel before that could pass without ever
    // interrupting the encoder.
    ASSERT_TRUE(waitUntil([&] {
        const auto progress = job.Progress();
        return progress.current == 0 && progress.currentFraction > 0.0;
    }));
    job.Cancel();
    job.Wait();

    EXPECT_TRUE(job.Finished());
    EXPECT_EQ(job.Result(0).status, EncodeResult::Status::Cancelled);
    // The track that had not had its turn is also reported as cancelled, not left without a
    // result.
    EXPECT_EQ(job.Result(1).status, EncodeResult::Status::Cancelled);
    EXPECT_EQ(folderContents(folder()), QStringList({"long.mp3", "long.wav", "next.wav"}));
    QFile older(path("long.mp3"));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    // The old content must be intact, so an encoding may take over the final name only once it is
    // complete.
    EXPECT_EQ(older.readAll(), "older encoding");
}

TEST_F(EncodeJobTest, LongestTrackStartsFirstSoTheWorkersFinishTogether) {
    ASSERT_TRUE(writeWav(path("short.wav"), 4410));
    ASSERT_TRUE(writeWav(path("long.wav"), 44100 * 120));
    EncodeJob job({task("short.wav"), task("long.wav")}, 1);
    job.Start();
    // The check for Finished ends the wait early if the job is over before a current track was
    // seen.
    ASSERT_TRUE(waitUntil([&] { return job.Progress().current >= 0 || job.Finished(); }));
    // `current` is the index in the list given to the job, not the starting order. The long track
    // is second in the list, so 1 means that it was started first.
    EXPECT_EQ(job.Progress().current, 1);
    job.Cancel();
    job.Wait();
    EXPECT_EQ(job.Result(0).status, EncodeResult::Status::Cancelled);
}

TEST_F(EncodeJobTest, ProgressRunsFromNothingToEverything) {
    ASSERT_TRUE(writeWav(path("a.wav"), 44100 * 20));
    EncodeJob job({task("a.wav")}, 2);
    EXPECT_FALSE(job.Finished());
    // Progress can be asked for before Start and reports nothing done.
    EXPECT_EQ(job.Progress().overallFraction, 0.0);
    job.Start();
    double last = 0.0;
    bool monotonic = true;
    ASSERT_TRUE(waitUntil([&] {
        const double now = job.Progress().overallFraction;
        // Equal values are allowed, since two polls may fall between two steps of progress.
        monotonic = monotonic && now >= last;
        last = now;
        return job.Finished();
    }));
    EXPECT_TRUE(monotonic);
    // Must be exactly 1.0 at the end, with no rounding left over, and -1 stands for no current
    // track.
    EXPECT_EQ(job.Progress().overallFraction, 1.0);
    EXPECT_EQ(job.Progress().finishedCount, 1);
    EXPECT_EQ(job.Progress().current, -1);
}

TEST_F(EncodeJobTest, EmptySessionIsFinishedAtOnce) {
    EncodeJob job({}, 2);
    // There is no Wait here: with no tracks, Start alone must leave the job finished. The fraction
    // is then 1.0, so an empty session counts as complete.
    job.Start();
    EXPECT_TRUE(job.Finished());
    EXPECT_EQ(job.Progress().overallFraction, 1.0);
}

} // namespace
