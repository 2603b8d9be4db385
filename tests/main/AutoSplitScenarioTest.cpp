// Whole recordings through the window on the scripted device: a generated
// record side (tones separated by pauses) goes in buffer by buffer, tracks
// come out, cut where the auto-split rules say.

#include "MainWindowFixture.h"
#include "support/Control.h"
#include "support/TestWav.h"

#include "controls/TBitmapSlider.h"
#include "dialogs/TFormRecorderOptions.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTableView>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace {

constexpr int kBuffer = 8096;
constexpr int kFrames = kBuffer / 4;

// One buffer of a stereo 16-bit sine (amplitude 0 gives digital silence).
std::vector<std::uint8_t> Tone(int amplitude, int index) {
    std::vector<std::uint8_t> data(kBuffer);
    for (int f = 0; f < kFrames; ++f) {
        const double phase = 2.0 * M_PI * 441.0 * (index * kFrames + f) / 44100.0;
        const auto v = static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
        for (int c = 0; c < 2; ++c) {
            data[4 * f + 2 * c] = static_cast<std::uint8_t>(v & 0xff);
            data[4 * f + 2 * c + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
        }
    }
    return data;
}

// A record side: runs of buffers, each a tone (amplitude) or a pause (0).
struct SideRun {
    int amplitude;
    int buffers;
};

sf_count_t Frames(const QString& path) {
    const kavoth::test::TestWav wav = kavoth::test::ReadWav(path);
    return wav.opened ? wav.info.frames : -1;
}

std::vector<std::int16_t> Samples(const QString& path) {
    return kavoth::test::ReadWav(path).samples;
}

} // namespace

class AutoSplitScenario : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        QObject::connect(&window->Controller().Recorder(),
                         &kavoth::audio::TrackRecorder::bufferFilled, window.get(),
                         [this](kavoth::audio::WaveHeader* header) {
                             trackOfBuffer.push_back(window->Controller().TrackCounter());
                             written.push_back(header->bytesRecorded);
                         });
    }

    // Plays the side into the recorder as a sound card would, `burst`
    // buffers at a time (a sound server may hand over several at once), with
    // a counter tick after each burst while the counter runs. Stops when the
    // recorder no longer takes input.
    void PlaySide(const std::vector<SideRun>& side, int burst = 1) {
        int index = 0;
        for (const SideRun& run : side) {
            for (int i = 0; i < run.buffers; ++i, ++index) {
                // Written as the data event left it, after the decision.
                if (!sound.feed(Tone(run.amplitude, index))) {
                    return;
                }
                if ((index + 1) % burst != 0) {
                    continue;
                }
                const std::size_t expected = static_cast<std::size_t>(index) + 1;
                if (!QTest::qWaitFor([&] { return trackOfBuffer.size() >= expected; }, 5000)) {
                    return;
                }
                if (window->CounterTimer()->isActive()) {
                    window->TimerTimer();
                }
            }
        }
    }

    // The index of the last buffer each track took.
    std::map<int, int> LastBufferOfTrack() const {
        std::map<int, int> last;
        for (std::size_t i = 0; i < trackOfBuffer.size(); ++i) {
            last[trackOfBuffer[i]] = static_cast<int>(i);
        }
        return last;
    }

    QString Track(int n) const { return OutDir() + QString::asprintf("/Track%.3d.wav", n); }

    std::vector<int> trackOfBuffer;
    std::vector<int> written;
};

struct Song {
    int amplitude;
    // The cut falls on the buffer of the pause where the song's levels left
    // in the time gate add up to less than the noise gate.
    int cutAfter;
};

class AutoTrackSide : public AutoSplitScenario, public ::testing::WithParamInterface<Song> {};

// Loud songs, and quiet ones (amplitude 1500: a level of about 60 a buffer,
// under the noise gate alone, well over it across the time gate), which must
// not be cut by the digital silence of the pause before them.
TEST_P(AutoTrackSide, CutsAtEachPauseAndEndsWhenTheSourceRunsOut) {
    const int song = GetParam().amplitude;
    const int cut = GetParam().cutAfter;
    Control<TBitmapSlider>(window, "MinSec")->SetPosition(10);
    Control<QCheckBox>(window, "cbAutoTrack")->setChecked(true);
    window->sbRecordClick();
    // Three songs (15, 12, 11 s) with 3 s pauses, then the run-out groove.
    PlaySide({{song, 327}, {0, 65}, {song, 262}, {0, 65}, {song, 240}, {0, 1000}});

    // The buffer of each cut still belongs to the ending track.
    const auto last = LastBufferOfTrack();
    ASSERT_EQ(last.size(), 5u);
    EXPECT_EQ(last.at(1), 327 + cut);
    EXPECT_EQ(last.at(2), 327 + 65 + 262 + cut);
    EXPECT_EQ(last.at(3), 327 + 65 + 262 + 65 + 240 + cut);
    // Two silent tracks just past the minimum length, of equal size: the end.
    const int silentTrack = last.at(4) - last.at(3);
    EXPECT_EQ(last.at(5) - last.at(4), silentTrack);
    EXPECT_GT(silentTrack * kFrames, 10 * 44100);
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_TRUE(Control<QTableView>(window, "Grid")->isEnabled());
    EXPECT_EQ(window->RowCount(), 6);

    window.reset();
    // Nothing is dropped in Auto Track mode: the tracks hold every buffer.
    EXPECT_EQ(Frames(Track(1)), (327 + cut + 1) * kFrames);
    EXPECT_EQ(Frames(Track(2)), (last.at(2) - last.at(1)) * kFrames);
    EXPECT_EQ(Frames(Track(3)), (last.at(3) - last.at(2)) * kFrames);
    EXPECT_EQ(Frames(Track(5)), silentTrack * kFrames);
    EXPECT_FALSE(QFile::exists(Track(6)));
}

// A loud song leaves the gate at its 8th silent buffer; a quiet one at its
// 6th, when only two of its levels (about 120) are left in the gate.
INSTANTIATE_TEST_SUITE_P(Songs, AutoTrackSide, ::testing::Values(Song{8000, 7}, Song{1500, 5}));

// A sound server that hands over its buffers in bursts leaves the counters
// behind the recording; the end of the source is still found at the second
// silent track, with the counters on or off.
TEST_F(AutoSplitScenario, AutoTrackFindsTheEndOfTheSourceWhenBuffersComeInBursts) {
    for (bool countersOff : {false, true}) {
        SCOPED_TRACE(countersOff);
        if (Control<QAction>(window, "miDisableTimeCounters")->isChecked() != countersOff) {
            Control<QAction>(window, "miDisableTimeCounters")->trigger();
        }
        trackOfBuffer.clear();
        Control<TBitmapSlider>(window, "MinSec")->SetPosition(10);
        Control<QCheckBox>(window, "cbAutoTrack")->setChecked(true);
        window->sbRecordClick();
        const int first = window->Controller().TrackCounter();
        PlaySide({{8000, 300}, {0, 3000}}, 20);
        EXPECT_FALSE(window->Controller().Recorder().isRecording());
        EXPECT_EQ(window->Controller().TrackCounter(), first + 2);
        window->sbStopClick();
    }
}

TEST_F(AutoSplitScenario, AutoStartDropsSilenceAndStartsATrackWhenSoundReturns) {
    Control<TBitmapSlider>(window, "MinSec")->SetPosition(10);
    Control<QCheckBox>(window, "cbAutoStart")->setChecked(true);
    window->sbRecordClick();
    // 2 s of lead-in, a 12 s song, a 3 s pause, a 12 s song, 3 s of silence.
    PlaySide({{0, 44}, {8000, 262}, {0, 65}, {8000, 262}, {0, 65}});
    window->sbStopClick();

    const auto last = LastBufferOfTrack();
    ASSERT_EQ(last.size(), 2u);
    // The buffer that brings the sound back ends the first track.
    EXPECT_EQ(last.at(1), 44 + 262 + 65);
    EXPECT_EQ(window->RowCount(), 3);

    window.reset();
    // Track 1: the song, 7 buffers of the pause (the time gate still hears
    // the song), and the buffer in which the sound returns.
    EXPECT_EQ(Frames(Track(1)), (262 + 7 + 1) * kFrames);
    // Track 2: the rest of the second song and again 7 buffers of pause.
    EXPECT_EQ(Frames(Track(2)), (262 - 1 + 7) * kFrames);
}

TEST_F(AutoSplitScenario, AllowMaxCutsAtTheMaximumLengthAndGoesOn) {
    // A minimum-length range below one minute lets the maximum go down to 1.
    Control<TBitmapSlider>(window, "MinSec")->SetMaxValue(59);
    Control<TBitmapSlider>(window, "MinSec")->SetPosition(30);
    window->MaxMinChange();
    Control<TBitmapSlider>(window, "MaxMin")->SetPosition(1);
    ASSERT_EQ(Control<TBitmapSlider>(window, "MaxMin")->Position(), 1);
    Control<QCheckBox>(window, "cbAllowMaxRec")->setChecked(true);
    window->sbRecordClick();
    PlaySide({{8000, 2700}});
    window->sbStopClick();

    // 60 000 ms is passed by buffer 1307 (1307 × 2024 frames > 60 s).
    const auto last = LastBufferOfTrack();
    ASSERT_EQ(last.size(), 3u);
    const int firstCut = last.at(1);
    EXPECT_EQ(firstCut, 1307);
    EXPECT_EQ(last.at(2), 2 * firstCut + 1);

    window.reset();
    EXPECT_EQ(Frames(Track(1)), (firstCut + 1) * kFrames);
    EXPECT_EQ(Frames(Track(2)), (firstCut + 1) * kFrames);
}

TEST_F(AutoSplitScenario, AllowMuteSilencesQuietBuffersAfterTheMinimumInMinutes) {
    Control<TBitmapSlider>(window, "MinSec")->SetPosition(1); // one minute when muting
    Control<QCheckBox>(window, "cbAllowMute")->setChecked(true);
    window->sbRecordClick();
    // A minute and a bit, then quiet and loud buffers in turn.
    PlaySide({{8000, 1310}, {300, 20}, {8000, 20}, {300, 20}});
    EXPECT_FALSE(Control<QLabel>(window, "lblMute")->isHidden());
    window->sbStopClick();
    window.reset();

    const auto samples = Samples(Track(1));
    ASSERT_EQ(samples.size(), std::size_t{1370} * kFrames * 2);
    auto bufferPeak = [&](int index) {
        int peak = 0;
        for (int i = 0; i < kFrames * 2; ++i) {
            peak = std::max(peak, std::abs(samples[std::size_t(index) * kFrames * 2 + i]));
        }
        return peak;
    };
    EXPECT_GT(bufferPeak(1309), 7000);
    EXPECT_EQ(bufferPeak(1310), 0); // quiet, past one minute: muted
    EXPECT_EQ(bufferPeak(1329), 0);
    EXPECT_GT(bufferPeak(1330), 7000); // loud stays
    EXPECT_EQ(bufferPeak(1369), 0);
}

TEST_F(AutoSplitScenario, VolumeScalesWhatIsWritten) {
    Control<TBitmapSlider>(window, "Volume")->SetPosition(200);
    window->sbRecordClick();
    PlaySide({{1000, 3}});
    window->sbStopClick();
    window.reset();
    const auto samples = Samples(Track(1));
    const auto original = Tone(1000, 0);
    ASSERT_FALSE(samples.empty());
    for (int i = 0; i < 50; ++i) {
        const auto v = static_cast<std::int16_t>(original[2 * i] | (original[2 * i + 1] << 8));
        EXPECT_EQ(samples[i], 2 * v);
    }
}

// Keep the attack: with Auto Start and half a second of pre-roll, the track
// file begins with the last 22050 frames of the quiet lead-in, scaled by the
// volume as the rest of the track is, and then the song.
TEST_F(AutoSplitScenario, AutoStartKeepsTheAttackFromTheHeldLeadIn) {
    Control<TFormRecorderOptions>(window, "FormRecorderOptions")->SetTrackEdges({500, 60});
    Control<TBitmapSlider>(window, "MinSec")->SetPosition(10);
    Control<TBitmapSlider>(window, "Volume")->SetPosition(200);
    Control<QCheckBox>(window, "cbAutoStart")->setChecked(true);
    window->sbRecordClick();
    // A quiet lead-in (a level of about 12 a buffer, silence for the gate)
    // of 44 buffers, then a song.
    PlaySide({{300, 44}, {8000, 50}});
    window->sbStopClick();
    window.reset();

    constexpr int kHeld = 22050;
    const auto samples = Samples(Track(1));
    ASSERT_EQ(samples.size(), std::size_t(kHeld + 50 * kFrames) * 2);
    std::vector<std::int16_t> expected;
    for (int index = 0; index < 94; ++index) {
        const auto buffer = Tone(index < 44 ? 300 : 8000, index);
        for (int i = 0; i < kFrames * 2; ++i) {
            const auto v = static_cast<std::int16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
            expected.push_back(static_cast<std::int16_t>(2 * v));
        }
    }
    expected.erase(expected.begin(), expected.begin() + (44 * kFrames - kHeld) * 2);
    EXPECT_TRUE(samples == expected) << "the file is not the held lead-in and the song";
}

// Cut at a quiet moment near the limit: Allow Max at one minute with the
// quiet cut 20 s ahead of it. A pause at 46 s ends the track on its 8th
// silent buffer, where the time gate hears only silence; the next track
// goes on from the following buffer.
TEST_F(AutoSplitScenario, QuietCutEndsTheTrackAtAPauseBeforeTheMaximumLength) {
    Control<TFormRecorderOptions>(window, "FormRecorderOptions")->SetTrackEdges({0, 20});
    Control<TBitmapSlider>(window, "MinSec")->SetMaxValue(59);
    Control<TBitmapSlider>(window, "MinSec")->SetPosition(30);
    window->MaxMinChange();
    Control<TBitmapSlider>(window, "MaxMin")->SetPosition(1);
    auto* quiet = Control<QCheckBox>(window, "cbQuietCut");
    EXPECT_FALSE(quiet->isEnabled()); // it acts only with Allow Max
    Control<QCheckBox>(window, "cbAllowMaxRec")->setChecked(true);
    ASSERT_TRUE(quiet->isEnabled());
    quiet->setChecked(true);
    window->sbRecordClick();
    PlaySide({{8000, 1000}, {0, 20}, {8000, 1000}});
    window->sbStopClick();

    const auto last = LastBufferOfTrack();
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last.at(1), 1007);

    window.reset();
    EXPECT_EQ(Frames(Track(1)), 1008 * kFrames);
    EXPECT_EQ(Frames(Track(2)), (2020 - 1008) * kFrames);
}
