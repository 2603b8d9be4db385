// The ReplayGain values reach the MP3 as ID3v2 TXXX frames, from the track
// file or from the task.
#include "EncoderFiles.h"
#include "TrackEncoder.h"
#include "audio/TrackTags.h"
#include "support/WavReaders.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavoth::encoder;
using namespace kavoth::encoder::test;

namespace {

// Encodes one WAV twice, first with no ReplayGain values in the task and then with a full set, and
// reads each MP3's tags back through ffprobe.
TEST(ReplayGainMp3Test, TxxxFramesCarryTheTracksOwnValuesOrThoseOfTheTask) {
    if (QStandardPaths::findExecutable("ffprobe").isEmpty()) {
        GTEST_SKIP() << "ffprobe is missing";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath("001 Track.wav");
    ASSERT_TRUE(writeWav(wav, 44100, 2, 44100));
    kavoth::audio::TrackTags written;
    // Only track values go into the WAV, so the first case expects no album entries. They differ
    // from the task's track values below, +1.50 dB against -3.21 dB, so the result shows which
    // source was used.
    written.replayGain.trackGain = "-3.21 dB";
    written.replayGain.trackPeak = "0.988553";
    kavoth::audio::WriteTags(QFile::encodeName(wav).toStdString(), written);

    kavoth::audio::ReplayGainTags album;
    album.trackGain = "+1.50 dB";
    album.trackPeak = "0.500000";
    album.albumGain = "-0.75 dB";
    album.albumPeak = "0.988553";
    struct Case {
        const char* name;
        kavoth::audio::ReplayGainTags given;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"from the track",
         {},
         {{"title", "001 Track"},
          {"replaygain_track_gain", "-3.21 dB"},
          {"replaygain_track_peak", "0.988553"}}},
        {"from the task",
         album,
         {{"title", "001 Track"},
          {"replaygain_track_gain", "+1.50 dB"},
          {"replaygain_track_peak", "0.500000"},
          {"replaygain_album_gain", "-0.75 dB"},
          {"replaygain_album_peak", "0.988553"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncodeTask task;
        task.source = wav;
        // Both cases write to this same path, so the second encode has to replace the first one's
        // MP3.
        task.target = dir.filePath("001 Track.mp3");
        task.tags.title = "001 Track";
        task.tags.replayGain = c.given;
        std::atomic<bool> cancel{false};
        TrackEncoder::Progress progress;
        const EncodeResult result = TrackEncoder::Encode(task, cancel, progress);
        // Stops the test on a failed encode, since the second case could otherwise read the MP3
        // left by the first.
        ASSERT_EQ(result.status, EncodeResult::Status::Made) << result.reason.toStdString();
        // Compares whole maps, so a missing, extra or changed entry fails.
        EXPECT_EQ(kavoth::test::FfprobeTags(task.target), c.expected);
    }
}

} // namespace
