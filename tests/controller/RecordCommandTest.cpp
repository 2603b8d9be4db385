// Record through the controller, without a window: the next track's row,
// name, folder, playlist entry and file, a name that is taken moving on, a
// device that will not open, and the recording's return after its input
// was lost, which leaves nothing behind while the device stays busy.

#include "controller/RecorderController.h"

#include "support/QStringPrint.h"
#include "support/ScriptedSoundSystem.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using State = RecorderController::State;

// The options and names a window would give: 16-bit stereo WAV tracks named
// by the counter, or by a list of names while it lasts.
class FixedSetup final : public TrackSetup {
public:
    kavoth::audio::WaveFormat Format() override { return format; }
    kavoth::audio::TrackFileType FileType() override { return kavoth::audio::TrackFileType::Wav; }
    // The 250 is the pre-roll that the first test reads back through the controller as
    // TrackEdges().preRollMs.
    kavoth::settings::TrackEdgeOptions Edges() override { return {250, 30}; }
    QString SourceFolder() override { return sourceFolder; }
    // Each call uses up a listed name. With {"Intro"} listed, the first call gives "Intro" and the
    // next falls back to the counter, such as "Track004".
    QString NameFor(const QString& counterText) override {
        return listed.isEmpty() ? CounterName(counterText) : listed.takeFirst();
    }
    // Looks at the list without taking from it. After NameFor has taken the last listed name the
    // answer is false, so it describes the next name and not the one just given.
    bool NextNameIsListed() override { return !listed.isEmpty(); }
    // The counter text arrives already padded ("001"), and the name leaves here without an
    // extension; the ".wav" seen in the rows is added by the caller's side.
    QString CounterName(const QString& counterText) override { return "Track" + counterText; }
    TM3UData EntryFor(const QString& name) override {
        TM3UData entry;
        entry.SetFileName(name);
        return entry;
    }
    kavoth::audio::TrackTags TagsFor(const QString& name) override {
        kavoth::audio::TrackTags tags;
        tags.title = name.toStdString();
        return tags;
    }
    // Only counts, so that a test can tell that a started track settled its name once.
    void NameSettled() override { ++settled; }

    // Channels, bits, rate: 2 channels of 2 bytes make 4 bytes a frame, so 44100 * 4 bytes a
    // second.
    kavoth::audio::WaveFormat format{2, 16, 44100};
    QString sourceFolder;
    QStringList listed;
    int settled = 0;
};

class ControllerRecord : public ::testing::Test {
protected:
    // A fatal failure in here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        controller.SetOutputFolder(folder.path());
        controller.SetTrackSetup(&setup);
        ASSERT_TRUE(controller.StartUpFinished());
    }
    // Runs after a failed ASSERT too, so a recording that a test left going ends here. The wait
    // comes after the stop and lets the files be finished while their folder still exists.
    void TearDown() override {
        controller.StopCommand();
        controller.Recorder().waitUntilWritten();
    }

    // Takes the two steps of a Record: the controller says what is to happen, and only the answer
    // Start goes on to StartNextTrack. False therefore means either that Record was not granted or
    // that the track did not start. Called during a recording, it is the manual split.
    bool Record() {
        return controller.Record() == RecorderController::RecordStep::Start &&
               controller.StartNextTrack();
    }
    QString Name(int row) const { return controller.Tracks().Cell(TrackList::NameColumn, row); }

    QTemporaryDir folder;
    kavoth::audio::ScriptedSoundSystem sound;
    FixedSetup setup;
    // Declared last and so destroyed first: it is given the sound system and a pointer to the
    // setup, and both must outlive it.
    RecorderController controller{sound};
};

TEST_F(ControllerRecord, RecordStartsTheNextTrackInItsRowAndFile) {
    // A spy counts only what is emitted after it is made, so it has to come before the Record.
    QSignalSpy started(&controller, &RecorderController::trackStarted);
    ASSERT_TRUE(Record());
    EXPECT_EQ(controller.state(), State::Recording);
    EXPECT_EQ(started.count(), 1);
    // The title row is row 0, so the first track makes two rows and sits in row 1.
    EXPECT_EQ(controller.Tracks().RowCount(), 2);
    EXPECT_EQ(controller.Tracks().Row(), 1);
    EXPECT_EQ(controller.Tracks().Cell(TrackList::NumberColumn, 1), "01");
    EXPECT_EQ(Name(1), "Track001.wav");
    EXPECT_EQ(controller.Recorder().fileName(), folder.filePath("Track001.wav"));
    EXPECT_TRUE(controller.IsRecordingRow(1));
    EXPECT_TRUE(controller.Tracks().Track(1).has_value());
    EXPECT_EQ(controller.TrackEdges().preRollMs, 250);
    EXPECT_EQ(controller.BytesPerSecond(), 44100 * 4);
    EXPECT_FALSE(controller.Input().isOpen()) << "the meters show what is recorded";
    EXPECT_EQ(setup.settled, 1);

    // Record again is the manual split: the next row, its own entry.
    ASSERT_TRUE(Record());
    EXPECT_EQ(Name(2), "Track002.wav");
    EXPECT_EQ(controller.Recorder().fileName(), folder.filePath("Track002.wav"));
    ASSERT_EQ(controller.Playlist().EntryCount(), 2);
    EXPECT_EQ(controller.Playlist().Entries(1).FileName(), "Track001.wav");
    // Holds only when row 2 has a value as well, since nothing is less than an empty optional.
    EXPECT_EQ(controller.Tracks().Track(1) < controller.Tracks().Track(2), true);
}

// The options' format can change while a recording runs (in a dialog that
// was open when a timer started it): the recording's next tracks keep its
// format and its stream, the next recording takes the new one.
TEST_F(ControllerRecord, ASplitKeepsTheRecordingsFormatAndStream) {
    ASSERT_TRUE(Record());
    // Taken once the first track runs, so an equal count after the split shows that the device was
    // not opened again.
    const int opens = sound.captureOpens();
    setup.format = {1, 16, 22050};
    ASSERT_TRUE(Record());
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(controller.Recorder().format(), (kavoth::audio::WaveFormat{2, 16, 44100}));
    EXPECT_EQ(controller.BytesPerSecond(), 44100 * 4);
    EXPECT_EQ(sound.captureOpens(), opens) << "the stream went on";

    // Ending the recording is what lets the new format in: 1 channel of 2 bytes at 22050 makes
    // 22050 * 2 bytes a second.
    controller.StopCommand();
    ASSERT_TRUE(Record());
    EXPECT_EQ(controller.Recorder().format(), (kavoth::audio::WaveFormat{1, 16, 22050}));
    EXPECT_EQ(controller.BytesPerSecond(), 22050 * 2);
}

TEST_F(ControllerRecord, ATakenNameMovesOnToTheNextFreeOne) {
    // Opening for writing creates the file, and the temporary closes it at the end of the
    // statement, leaving an empty file that holds the name.
    QFile(folder.filePath("Track001.wav")).open(QIODevice::WriteOnly);
    QFile(folder.filePath("Intro.wav")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(Record());
    EXPECT_EQ(Name(1), "Track002.wav") << "a counter's name: the next counter";
    EXPECT_EQ(controller.TrackCounter(), 2);
    EXPECT_EQ(QFileInfo(folder.filePath("Track001.wav")).size(), 0) << "the file there stays";

    setup.listed = {"Intro"};
    ASSERT_TRUE(Record());
    EXPECT_EQ(Name(2), "Intro (2).wav") << "a listed name: numbered";

    setup.sourceFolder = folder.filePath("Side A");
    ASSERT_TRUE(Record());
    // The number is 004 although no Track003 exists: the counter stood at 2 and the listed "Intro"
    // track used up 3.
    EXPECT_EQ(controller.Recorder().fileName(), folder.filePath("Side A/Track004.wav"));
    EXPECT_EQ(controller.TrackFolder(3), folder.filePath("Side A"));
}

TEST_F(ControllerRecord, ADeviceThatWillNotOpenStartsNoTrack) {
    sound.setCaptureError("device busy");
    QSignalSpy started(&controller, &RecorderController::trackStarted);
    EXPECT_FALSE(Record());
    EXPECT_FALSE(controller.Recorder().isRecording());
    EXPECT_EQ(controller.state(), State::Idle);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(controller.Tracks().RowCount(), 2) << "the row was set up already";
    EXPECT_FALSE(QFile::exists(folder.filePath("Track001.wav")));
}

// A refused Record keeps the row it set up, but a Resume may be tried again and again while the
// device is busy, so a refused one must leave rows, playlist entries, counter and current row as
// they were.
TEST_F(ControllerRecord, AResumeWhileTheDeviceIsBusyLeavesNothingBehind) {
    ASSERT_TRUE(Record());
    // As a lost device ends the track and its stream.
    ASSERT_TRUE(controller.InputLost());
    controller.Recorder().stop();
    controller.Recorder().closeInput();
    // These counts include the lost track, so the comparisons below show what the resumes alone
    // add.
    const int rows = controller.Tracks().RowCount();
    const int entries = controller.Playlist().EntryCount();
    const std::int32_t counter = controller.TrackCounter();

    sound.setInputPresent(false);
    controller.Resume();
    EXPECT_EQ(controller.state(), State::WaitingForInput) << "no device: not even tried";

    sound.setInputPresent(true);
    sound.setCaptureError("device busy");
    // Repeated because leftovers would pile up with each attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        controller.Resume();
        EXPECT_EQ(controller.state(), State::WaitingForInput);
        EXPECT_EQ(controller.Tracks().RowCount(), rows);
        EXPECT_EQ(controller.Playlist().EntryCount(), entries);
        EXPECT_EQ(controller.TrackCounter(), counter);
        EXPECT_EQ(controller.Tracks().Row(), 1);
    }

    sound.setCaptureError("");
    controller.Resume();
    EXPECT_EQ(controller.state(), State::Recording);
    // The three refused attempts used up no number, so 2 follows 1.
    EXPECT_EQ(Name(2), "Track002.wav");
    EXPECT_TRUE(controller.IsRecordingRow(2));
}

TEST_F(ControllerRecord, RemoteMessagesRunTheCommands) {
    using AutoSwitch = RecorderController::AutoSwitch;
    QSignalSpy stopped(&controller, &RecorderController::stopped);
    QSignalSpy switches(&controller, &RecorderController::autoSwitchAsked);
    controller.RemoteMessage(3100);
    EXPECT_EQ(controller.state(), State::Recording);
    controller.RemoteMessage(3100); // the manual split
    EXPECT_EQ(Name(2), "Track002.wav");
    EXPECT_TRUE(controller.IsRecordingRow(2));
    controller.RemoteMessage(3200);
    EXPECT_EQ(controller.state(), State::Idle);
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_EQ(stopped.front().front().value<RecorderController::Stopped>(),
              RecorderController::Stopped::Recording);

    // The messages below play these files, so they must be completely written first.
    controller.Recorder().waitUntilWritten();
    // Makes row 1 current, which is the track that 3300 then plays.
    controller.RemoteMessage(3500);
    EXPECT_EQ(controller.Tracks().Row(), 1);
    controller.RemoteMessage(3300);
    EXPECT_TRUE(controller.PlaybackRuns());
    EXPECT_EQ(controller.Player().fileName(), folder.filePath("Track001.wav"));
    controller.RemoteMessage(3100);
    EXPECT_FALSE(controller.RecordingRuns()) << "Record is refused while a track plays";
    // Moves the running playback along: the player has the next file without another 3300.
    controller.RemoteMessage(3400);
    EXPECT_EQ(controller.Player().fileName(), folder.filePath("Track002.wav"));
    controller.RemoteMessage(3200);
    EXPECT_FALSE(controller.PlaybackRuns());

    // Six messages but four signals: 3600 to 3900 each ask for a switch, in the order of the table
    // below, while 3000 and 4000 ask for nothing.
    for (const std::uint32_t message : {3600u, 3700u, 3800u, 3900u, 3000u, 4000u}) {
        controller.RemoteMessage(message);
    }
    ASSERT_EQ(switches.count(), 4);
    const std::vector<std::pair<AutoSwitch, bool>> asked = {{AutoSwitch::AutoStart, true},
                                                            {AutoSwitch::AutoStart, false},
                                                            {AutoSwitch::AutoTrack, true},
                                                            {AutoSwitch::AutoTrack, false}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(switches.at(i).at(0).value<AutoSwitch>(), asked[i].first) << i;
        EXPECT_EQ(switches.at(i).at(1).toBool(), asked[i].second) << i;
    }
    EXPECT_EQ(controller.state(), State::Idle);
}

TEST_F(ControllerRecord, ARecordDuringAnEditStartsOnceTheEditIsDone) {
    // Atomic because the edit's work reads it on a worker thread while the test sets it here.
    std::atomic<bool> release{false};
    QStringList failures;
    bool started = false;
    controller.RunEdit(
        [&release](const kavoth::JobControl&) {
            // Keeps the controller in Editing until the test lets go, so that the Record below is
            // sure to fall within the edit.
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        [&](const QString& failure) {
            failures << failure;
            EXPECT_EQ(controller.state(), State::Idle) << "the edit is over when it is told";
        },
        [&] { started = true; });
    // The third callback has already run when RunEdit returns, with no event loop in between.
    EXPECT_TRUE(started);
    EXPECT_EQ(controller.state(), State::Editing);
    controller.RecordCommand();
    EXPECT_TRUE(controller.RecordQueued());
    EXPECT_FALSE(controller.Recorder().isRecording());
    release = true;
    // The wait runs the event loop, which brings the edit's end to this thread; only then can the
    // queued Record start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.Recorder().isRecording(); }, 5000));
    // A success is told through the same callback, once, with a QString() in place of a reason.
    EXPECT_EQ(failures, QStringList({QString()}));
    EXPECT_EQ(controller.state(), State::Recording);

    // An edit that fails says why; a Record that Stop called off stays off.
    controller.StopCommand();
    // The text of the exception arrives as the failure message.
    controller.RunEdit([](const kavoth::JobControl&) { throw std::runtime_error("disk full"); },
                       [&](const QString& failure) { failures << failure; });
    controller.RecordCommand();
    controller.StopCommand();
    // Two, because the list still holds the first edit's entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() == 2; }, 5000));
    EXPECT_EQ(failures.back(), "disk full");
    // Gives a Record that was still queued the time to start, so that the checks below would
    // notice it.
    QTest::qWait(50);
    EXPECT_EQ(controller.state(), State::Idle);
    EXPECT_FALSE(controller.Recorder().isRecording());
}

} // namespace
