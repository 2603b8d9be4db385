// 24-bit tracks, WAV and FLAC, become MP3s that sound as the track does: the
// tone's level, the channels and the length come through.
#include "EncodeJob.h"
#include "EncoderFiles.h"
#include "EncoderSession.h"
#include "support/Samples24.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace kavoth::encoder;
using namespace kavoth::encoder::test;
using kavoth::test::ReadWav;
using kavoth::test::TestWav;

namespace {

TEST(Encode24BitTest, ATrackOf24BitsBecomesAnMp3OfItsSound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        int format;
        int rate;
        int mp3Rate;
    } cases[] = {
        {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 44100},
        {"tone96.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 440 Hz tone of amplitude 8000 on the 16-bit scale, left and
        // right in opposite phase, with noise in the low byte.
        const int frames = 2 * c.rate;
        std::vector<short> tone;
        for (int i = 0; i < frames; ++i) {
            const auto v = static_cast<short>(8000.0 * std::sin(i * 2.0 * M_PI * 440.0 / c.rate));
            tone.push_back(v);
            tone.push_back(static_cast<short>(-v));
        }
        const QString source = dir.filePath(c.name);
        ASSERT_TRUE(
            kavoth::test::WriteInts(source, c.rate, 2, c.format, kavoth::test::Widened24(tone)));

        EncodeJob job({EncoderSession::TaskFor(source, entryFor(source), QDir(dir.path()))}, 1);
        job.Start();
        job.Wait();
        ASSERT_EQ(job.Result(0).status, EncodeResult::Status::Made)
            << job.Result(0).reason.toStdString();
        const TestWav mp3 =
            ReadWav(QFileInfo(source).path() + "/" + QFileInfo(source).completeBaseName() + ".mp3");
        ASSERT_TRUE(mp3.opened);
        EXPECT_EQ(mp3.info.samplerate, c.mp3Rate);
        EXPECT_EQ(mp3.info.channels, 2);
        EXPECT_EQ(mp3.framesRead, 2 * c.mp3Rate);
        // The tone's RMS, 8000 / sqrt(2), on each channel, and the channels
        // opposite: a sample misread as 16 bits or shifted would change it
        // by far more than the encoding does.
        double left = 0;
        double right = 0;
        double product = 0;
        for (std::size_t i = 0; i + 1 < mp3.samples.size(); i += 2) {
            left += double(mp3.samples[i]) * mp3.samples[i];
            right += double(mp3.samples[i + 1]) * mp3.samples[i + 1];
            product += double(mp3.samples[i]) * mp3.samples[i + 1];
        }
        const double n = static_cast<double>(mp3.samples.size() / 2);
        EXPECT_NEAR(std::sqrt(left / n), 8000 / std::sqrt(2.0), 300);
        EXPECT_NEAR(std::sqrt(right / n), 8000 / std::sqrt(2.0), 300);
        EXPECT_LT(product / std::sqrt(left * right), -0.95);
    }
}

} // namespace
