/*
 * Checks a view that draws a track's peak summary, and the loader that gets the summary on a
 * worker thread. Drawing and mouse tests hand over a ready flat summary, so the frame under a
 * column can be worked out by hand. Loading tests supply their own computation, which waits for
 * the test, so the state in the middle of a read can be examined; results then arrive through the
 * event loop. The last test reads a real WAV file from a temporary directory.
 */
#include "controls/TWaveformView.h"

#include "support/TestWav.h"

#include "audio/PeakFile.h"
#include "controls/PeakLoader.h"
#include "engine/PeakSummary.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kavoth::audio::PeakFile;
using kavoth::engine::Peak;
using kavoth::engine::PeakSummary;

namespace {

constexpr int kBlock = PeakSummary::kBlockFrames;

// A mono summary of `blocks` whole blocks, each reaching +-`level`.
PeakLoader::Summary FlatSummary(std::int64_t blocks, std::int16_t level, int channels = 1) {
    // One peak per block and channel, so a stereo summary needs twice as many. The casts are
    // needed because negating a 16-bit value gives an int, which braces refuse to narrow.
    return std::make_shared<const PeakSummary>(
        PeakSummary::FromBlocks(channels, blocks * kBlock,
                                std::vector<Peak>(static_cast<std::size_t>(blocks * channels),
                                                  Peak{static_cast<std::int16_t>(-level), level})));
}

// A summary computation that reports half its work done and then waits
// until the test lets it finish, or until it is cancelled.
class HeldComputation {
public:
    PeakLoader::Compute Compute() {
        // The function keeps a pointer to this object, so the object must outlive the view or
        // loader that runs it. The tests declare it first for that reason.
        return [this](const std::string&, const PeakFile::Progress& progress) {
            PeakFile::Result result;
            std::unique_lock lock(mutex_);
            while (!released_) {
                // A false return from progress is the request to cancel. It is asked again on each
                // round, as nothing else tells the worker.
                if (!progress(50, 100)) {
                    result.status = PeakFile::Status::Cancelled;
                    cancelled = true;
                    return result;
                }
                // Waiting gives up the mutex, which lets Release set the flag. The 2 ms limit is
                // needed because a cancel does not notify the condition.
                released_changed_.wait_for(lock, std::chrono::milliseconds(2));
            }
            result.status = PeakFile::Status::Ok;
            result.summary = PeakSummary::FromBlocks(1, 100, {{-7, 7}});
            return result;
        };
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        released_changed_.notify_all();
    }

    // Atomic because the test thread reads it without taking the mutex.
    std::atomic<bool> cancelled{false};

private:
    std::mutex mutex_;
    std::condition_variable released_changed_;
    bool released_ = false;
};

TEST(TWaveformViewTest, AClickPlaysFromTheFrameUnderThePointerAndShiftClickSetsTheMark) {
    TWaveformView view;
    view.resize(400, 100);
    QSignalSpy play(&view, &TWaveformView::PlayFrom);
    QSignalSpy marked(&view, &TWaveformView::UserMarkChanged);

    // No track: clicks do nothing.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(play.count(), 0);

    // 4000 blocks over 400 columns: 2560 frames a column.
    view.SetSummary(FlatSummary(4000, 1000));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(0, 10));
    // The last column gives its own first frame, 399 * 2560, not the end of the track.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(399, 90));
    ASSERT_EQ(play.count(), 3);
    EXPECT_EQ(play[0][0].toLongLong(), 100 * 2560);
    EXPECT_EQ(play[1][0].toLongLong(), 0);
    EXPECT_EQ(play[2][0].toLongLong(), 399 * 2560);

    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, 50));
    EXPECT_EQ(view.UserMark(), 300 * 2560);
    // A right click sets the mark just as Shift with the left button does, and neither may start
    // playing.
    QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(250, 50));
    EXPECT_EQ(view.UserMark(), 250 * 2560);
    ASSERT_EQ(marked.count(), 2);
    EXPECT_EQ(marked[0][0].toLongLong(), 300 * 2560);
    EXPECT_EQ(marked[1][0].toLongLong(), 250 * 2560);
    EXPECT_EQ(play.count(), 3) << "setting the mark does not play";

    view.Clear();
    EXPECT_EQ(view.UserMark(), TWaveformView::NoFrame);
    EXPECT_EQ(view.Frames(), 0);
}

TEST(TWaveformViewTest, DrawsTheEnvelopeThePositionAndTheMarksWhereTheirFramesAre) {
    TWaveformView view;
    // An odd height puts the middle on row 50. Level 16384 is half of full scale, so the envelope
    // covers roughly rows 25 to 75: row 30 is inside, 20 and 80 are outside.
    view.resize(400, 101);
    view.SetSummary(FlatSummary(4000, 16384));
    view.SetPosition(100 * 2560);
    // The second mark lies 100 frames into column 350 and must be drawn there, since a column
    // holds 2560 frames.
    view.SetMarks({200 * 2560, 350 * 2560 + 100});
    view.SetUserMark(300 * 2560);

    const QImage image = view.grab().toImage();
    // Half scale reaches a quarter of the height above and below the middle.
    EXPECT_EQ(image.pixel(50, 50), TWaveformView::EnvelopeColor);
    EXPECT_EQ(image.pixel(50, 30), TWaveformView::EnvelopeColor);
    EXPECT_EQ(image.pixel(50, 20), TWaveformView::BackgroundColor);
    EXPECT_EQ(image.pixel(50, 80), TWaveformView::BackgroundColor);
    // Row 5 is above the envelope, so the lines can be seen against the background.
    EXPECT_EQ(image.pixel(100, 5), TWaveformView::PositionColor);
    EXPECT_EQ(image.pixel(300, 5), TWaveformView::UserMarkColor);
    EXPECT_EQ(image.pixel(200, 0), TWaveformView::MarkColor);
    EXPECT_EQ(image.pixel(350, 0), TWaveformView::MarkColor);
    EXPECT_EQ(image.pixel(101, 5), TWaveformView::BackgroundColor);

    // No track: nothing but the background and a dim middle line.
    view.Clear();
    const QImage empty = view.grab().toImage();
    EXPECT_EQ(empty.pixel(100, 5), TWaveformView::BackgroundColor);
    EXPECT_EQ(empty.pixel(300, 30), TWaveformView::BackgroundColor);
}

TEST(TWaveformViewTest, AThreeHourTrackIsReducedOncePerWidthNotPerPaint) {
    // 3 hours of 44.1 kHz stereo.
    const std::int64_t blocks = (std::int64_t{3} * 3600 * 44100 + kBlock - 1) / kBlock;
    TWaveformView view;
    view.resize(800, 120);
    view.SetSummary(FlatSummary(blocks, 12000, 2));
    for (int paint = 0; paint < 5; ++paint) {
        view.SetPosition(paint * 44100 * 60);
        view.grab();
    }
    view.SetMarks({44100, 44100 * 3600});
    view.SetUserMark(44100 * 7200);
    view.grab();
    // Six paints with moving position and marks share one reduction of the summary to columns. A
    // new width or a new summary calls for another, as the next steps show.
    EXPECT_EQ(view.Reductions(), 1);

    view.resize(500, 120);
    view.grab();
    view.grab();
    EXPECT_EQ(view.Reductions(), 2);

    view.SetSummary(FlatSummary(blocks / 2, 12000, 2));
    view.grab();
    EXPECT_EQ(view.Reductions(), 3);
}

// A long track is read on a worker thread: the window keeps handling its
// events and shows how far the reading has got.
TEST(TWaveformViewTest, ReadingATrackLeavesTheEventLoopRunningAndShowsProgress) {
    HeldComputation computation;
    TWaveformView view(nullptr, computation.Compute());
    view.resize(200, 60);
    QSignalSpy loaded(&view, &TWaveformView::TrackLoaded);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);

    view.SetTrack("side.wav");
    // The ticks come from a timer in this thread, so ten of them beside a half-done read show that
    // the read does not block the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.LoadProgress() == 0.5 && ticks >= 10; }, 10000));
    EXPECT_TRUE(view.Loading());
    EXPECT_EQ(view.CurrentSummary(), nullptr);
    EXPECT_EQ(loaded.count(), 0);
    const QImage reading = view.grab().toImage();
    // The progress bar runs along the bottom of the 200 pixel wide view. At half done it reaches
    // about x = 100, so 10 is filled and 190 is not.
    EXPECT_EQ(reading.pixel(10, 58), TWaveformView::EnvelopeColor) << "the bar's read half";
    EXPECT_EQ(reading.pixel(190, 58), TWaveformView::BackgroundColor) << "and the rest";

    computation.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() == 1; }, 10000));
    EXPECT_EQ(loaded[0][0].toString(), "side.wav");
    EXPECT_FALSE(view.Loading());
    ASSERT_NE(view.CurrentSummary(), nullptr);
    EXPECT_EQ(view.Frames(), 100);
}

// Another track stops the one being read; whatever a replaced read still
// brings in is dropped.
TEST(TWaveformViewTest, AnotherTrackReplacesTheOneBeingRead) {
    HeldComputation held;
    const PeakLoader::Compute compute = held.Compute();
    std::atomic<bool> stubbornReleased{false};
    std::atomic<bool> stubbornReturned{false};
    // The path selects the behaviour: one read that heeds a cancel, one that ignores it, and one
    // that finishes at once. What the function captures is declared before the loader and so is
    // destroyed after it.
    PeakLoader loader(nullptr, [&](const std::string& path, const PeakFile::Progress& progress) {
        PeakFile::Result result;
        result.status = PeakFile::Status::Ok;
        if (path == "first.wav") {
            return compute(path, progress);
        }
        if (path == "stubborn.wav") {
            // Does not look at the cancel request, and finishes anyway.
            progress(1, 2);
            while (!stubbornReleased) {
                std::this_thread::yield();
            }
            result.summary = PeakSummary::FromBlocks(1, 1, {{-9, 9}});
            stubbornReturned = true;
            return result;
        }
        result.summary = PeakSummary::FromBlocks(1, 300, {{-1, 1}, {-2, 2}});
        return result;
    });
    QSignalSpy loaded(&loader, &PeakLoader::Loaded);
    QSignalSpy failed(&loader, &PeakLoader::Failed);

    loader.Load("first.wav");
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.Progress() == 0.5; }, 10000));
    loader.Load("stubborn.wav");
    // Seeing the flag proves that the first read was told to stop, not merely that its result was
    // ignored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.cancelled.load(); }, 10000));
    loader.Load("second.wav");
    // The stubborn read is still spinning here, so the new track must not have to wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() == 1; }, 10000));
    EXPECT_EQ(loaded[0][0].toString(), "second.wav");
    // 300 frames need two blocks, 256 and 44, which matches the two peaks given.
    EXPECT_EQ(loaded[0][1].value<PeakLoader::Summary>()->Frames(), 300);

    stubbornReleased = true;
    // The flag is set just before the result is returned, so delivery may still lie ahead when
    // this wait ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stubbornReturned.load(); }, 10000));
    QTest::qWait(50); // room for the replaced reads' results to arrive
    EXPECT_EQ(loaded.count(), 1);
    // A replaced read is not a failure: neither the cancelled nor the late one may report an
    // error.
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(loader.Busy());
}

TEST(TWaveformViewTest, ATrackFileIsShownFromItsSummaryAndAFaultyOneLeavesTheViewEmpty) {
    QTemporaryDir dir;
    const QString track = dir.filePath("Track007.wav");
    std::vector<short> samples(2 * 44100 * 5);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A sawtooth from -15000 to 14700, which stays within 16 bits.
        samples[i] = static_cast<short>((i % 100) * 300 - 15000);
    }
    ASSERT_TRUE(kavoth::test::WriteWav(track, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples));

    TWaveformView view;
    QSignalSpy loaded(&view, &TWaveformView::TrackLoaded);
    QSignalSpy failed(&view, &TWaveformView::TrackFailed);
    view.SetTrack(track);
    EXPECT_EQ(view.Track(), track);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() == 1; }, 10000));
    ASSERT_NE(view.CurrentSummary(), nullptr);
    // Computing the peaks directly gives a reference for what the view received through its
    // loader.
    const PeakFile::Result direct = PeakFile::Compute(QFile::encodeName(track).toStdString());
    EXPECT_EQ(view.Frames(), 44100 * 5);
    EXPECT_EQ(view.CurrentSummary()->Peaks(), direct.summary.Peaks());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".Track007.wav.peaks")));

    // The previous track's summary must go when the next one cannot be read, or the view would
    // show the wrong waveform.
    view.SetTrack(dir.filePath("gone.wav"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 10000));
    EXPECT_TRUE(failed[0][1].toString().contains("gone.wav"));
    EXPECT_EQ(view.CurrentSummary(), nullptr);
    EXPECT_FALSE(view.Loading());
}

} // namespace
