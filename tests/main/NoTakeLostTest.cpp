// Takes already on the disk stay whole: a new track never replaces a file
// that is there, the track being recorded keeps its name, the edits wait for
// the writer to close what it writes, and every row's track is found where it
// was recorded.

#include "ModalDialogPoll.h"
#include "RecordingWindowFixture.h"
#include "support/Control.h"
#include "support/TestWav.h"

#include "audio/TrackWriterThread.h"
#include "controls/TKVButton.h"
#include "dialogs/TFormAudioFileInfo.h"
#include "dialogs/TFormEdit.h"
#include "dialogs/TFormTrackNames.h"
#include "playlist/TM3uListBox.h"
#include "settings/SplitSettingsStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using kavoth::audio::TrackWriterThread;
using kavoth::test::Counting;
using kavoth::test::kBuffer;
using kavoth::test::ReadSamples;

namespace {

QByteArray Content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Put(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The samples of `buffers` buffers counting up from `first`.
std::vector<std::int16_t> CountingSamples(int first, int buffers) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < buffers * kBuffer / 2; ++i) {
        samples.push_back(static_cast<std::int16_t>(first + i));
    }
    return samples;
}

// Holds the recorder's writer at its next file operation until released, as
// a slow or network disk would.
class SlowDisk {
public:
    SlowDisk() : state_(std::make_shared<State>()) {
        TrackWriterThread::setDiskGate([state = state_] {
            std::unique_lock lock(state->mutex);
            state->released.wait(lock, [&] { return !state->held; });
        });
    }
    ~SlowDisk() {
        Release();
        TrackWriterThread::setDiskGate({});
    }
    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;

    void Release() {
        {
            std::lock_guard lock(state_->mutex);
            state_->held = false;
        }
        state_->released.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool held = true;
    };
    std::shared_ptr<State> state_;
};

// Releases `disk` from a thread of its own after `bound`, unless it goes
// first: a window that waited for the writer would go on only then.
class ReleaseAfter {
public:
    ReleaseAfter(SlowDisk& disk, std::chrono::milliseconds bound)
        : thread_([this, &disk, bound] {
              std::unique_lock lock(mutex_);
              if (!changed_.wait_for(lock, bound, [this] { return gone_; })) {
                  fired_ = true;
                  disk.Release();
              }
          }) {}
    ~ReleaseAfter() {
        {
            const std::lock_guard lock(mutex_);
            gone_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ReleaseAfter(const ReleaseAfter&) = delete;
    ReleaseAfter& operator=(const ReleaseAfter&) = delete;

    bool Fired() const { return fired_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool gone_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

class NoTakeLostTest : public RecordingWindowTest {
protected:
    // Runs the command and lets the edit it starts finish.
    void Trigger(const char* action) {
        Control<QAction>(window.get(), action)->trigger();
        WaitUntilEdited();
    }
    TM3uListBox& List() const { return window.get()->Controller().Playlist(); }

    // Records tracks of the given lengths in buffers, one after the other
    // (Record, then Record again to split), and stops.
    void RecordTracks(const std::vector<int>& buffers) {
        int first = 0;
        for (const int n : buffers) {
            window->sbRecordClick();
            ASSERT_TRUE(window->Controller().Recorder().isRecording());
            Feed(n, first);
            first += n * kBuffer / 2;
        }
        window->sbStopClick();
    }

    void UseTrackNames(const QStringList& names) {
        auto* form = Control<TFormTrackNames>(window.get(), "FormTrackNames");
        Control<QRadioButton>(form, "rbUseTheList")->setChecked(true);
        Control<QPlainTextEdit>(form, "mTrackNames")->setPlainText(names.join('\n'));
    }
};

} // namespace

// The name the rules give is taken: by an earlier take, a take of an earlier
// session that Clear did not delete, a link (even a dangling one) or a
// folder. The file there stays as it was, the counter moves on to the next
// free name, and the row, the stored counter and the playlist say what was
// used; a name from the track names list is numbered instead.
TEST_F(NoTakeLostTest, ANewTrackTakesTheNextFreeNameAndLeavesWhatIsThere) {
    const struct {
        const char* name;
        QStringList taken; // in the output folder before Record
        QStringList names; // the track names list
        const char* expected;
        int counter;
    } cases[] = {
        {"an earlier take", {"Track001.wav"}, {}, "Track002.wav", 2},
        {"a run of earlier takes", {"Track001.wav", "Track002.wav"}, {}, "Track003.wav", 3},
        {"a link", {"link:Track001.wav"}, {}, "Track002.wav", 2},
        {"a folder", {"dir:Track001.wav"}, {}, "Track002.wav", 2},
        {"a listed name", {"Intro.wav"}, {"Intro"}, "Intro (2).wav", 1},
        {"a listed name twice", {"Intro.wav", "Intro (2).wav"}, {"Intro"}, "Intro (3).wav", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.answers = {kavoth::mbYes};
        window->miNewClick();
        QDir out(OutDir());
        out.removeRecursively();
        ASSERT_TRUE(QDir().mkpath(OutDir()));
        window->Controller().SetTrackCounter(0);
        UseTrackNames(c.names);
        for (const QString& taken : c.taken) {
            if (taken.startsWith("link:")) {
                ASSERT_TRUE(QFile::link(OutDir() + "/elsewhere.wav", out.filePath(taken.mid(5))));
            } else if (taken.startsWith("dir:")) {
                ASSERT_TRUE(out.mkdir(taken.mid(4)));
            } else {
                Put(out.filePath(taken), "earlier take " + taken.toUtf8());
            }
        }
        ASSERT_EQ(window->RowCount(), 1);
        const int row = 1;
        window->sbRecordClick();
        ASSERT_TRUE(window->Controller().Recorder().isRecording());
        Feed(2);
        window->sbStopClick();
        window->Controller().Recorder().waitUntilWritten();

        EXPECT_EQ(window->Cell(1, row), c.expected);
        EXPECT_EQ(ReadSamples(out.filePath(c.expected)), CountingSamples(0, 2));
        EXPECT_EQ(window->Controller().TrackCounter(), c.counter);
        EXPECT_EQ(kavoth::settings::SplitSettingsStore::ReadTrackCount(-1), c.counter);
        for (const QString& taken : c.taken) {
            if (!taken.contains(':')) {
                EXPECT_EQ(Content(out.filePath(taken)), "earlier take " + taken.toUtf8());
            }
        }
        EXPECT_FALSE(QFileInfo::exists(OutDir() + "/elsewhere.wav"));
        window->UpdatePlaylistPaths();
        EXPECT_EQ(List().Entries(row - 1).FileName(), out.filePath(c.expected));
    }
}

// After Clear the counter starts at 1 again, while the tracks recorded into
// the source data's folder are still there: the next take does not replace
// them.
TEST_F(NoTakeLostTest, AfterClearTheTakesInTheSourceDataFolderStay) {
    const QString source = root.path() + "/source";
    Control<TFormAudioFileInfo>(window.get(), "FormAudioFileInfo")->SetPath(source);
    RecordTracks({2, 1});
    ASSERT_EQ(window->Cell(1, 2), "Track002.wav");
    window->Controller().Recorder().waitUntilWritten();
    platform.answers = {kavoth::mbYes};
    window->miNewClick();
    ASSERT_EQ(window->Controller().TrackCounter(), 1);

    RecordTracks({1});
    window->Controller().Recorder().waitUntilWritten();
    EXPECT_EQ(window->Cell(1, 1), "Track003.wav");
    EXPECT_EQ(ReadSamples(source + "/Track002.wav"), CountingSamples(2 * kBuffer / 2, 1));
    EXPECT_EQ(ReadSamples(source + "/Track001.wav"), CountingSamples(0, 2));
    EXPECT_EQ(ReadSamples(source + "/Track003.wav"), CountingSamples(0, 1));
}

// Another program creates the file between the look at the name and the
// create: it is not replaced either, and the track takes the next name.
TEST_F(NoTakeLostTest, ANameTakenWhileTheTrackStartsIsNotReplaced) {
    sound.whenNextCaptureOpens([this] { Put(OutDir() + "/Track001.wav", "the other program's"); });
    window->sbRecordClick();
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    Feed(2);
    window->sbStopClick();
    window->Controller().Recorder().waitUntilWritten();
    EXPECT_EQ(window->Cell(1, 1), "Track002.wav");
    EXPECT_EQ(window->Controller().TrackCounter(), 2);
    EXPECT_EQ(Content(OutDir() + "/Track001.wav"), "the other program's");
    EXPECT_EQ(ReadSamples(OutDir() + "/Track002.wav"), CountingSamples(0, 2));
}

// Rename while recording: the running track keeps its name (the recorder
// still writes into it), so a split then neither finds it under the next
// track's name nor loses it; every take is whole once stopped.
TEST_F(NoTakeLostTest, TheTrackBeingRecordedKeepsItsName) {
    window->show();
    window->sbRecordClick();
    Feed(3);
    auto* form = Control<TFormEdit>(window.get(), "FormEdit");
    bool opened = false;
    WithModal(
        form,
        [&] {
            opened = true;
            Control<QLineEdit>(form, "dfsEdit")->setText("Track002");
            form->close();
        },
        [this] { Trigger("Rename1"); });
    EXPECT_FALSE(opened);
    EXPECT_EQ(window->Cell(1, 1), "Track001.wav");
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("keeps its name"));

    window->sbRecordClick(); // split
    Feed(2, 3 * kBuffer / 2);
    window->sbStopClick();
    window->Controller().Recorder().waitUntilWritten();
    EXPECT_EQ(ReadSamples(OutDir() + "/Track001.wav"), CountingSamples(0, 3));
    EXPECT_EQ(ReadSamples(OutDir() + "/Track002.wav"), CountingSamples(3 * kBuffer / 2, 2));

    // Stopped, it is a track like any other.
    window->SetRow(1);
    ASSERT_TRUE(WithModal(
        form,
        [&] {
            Control<QLineEdit>(form, "dfsEdit")->setText("Side A");
            Control<TKVButton>(form, "pbOK")->Click();
        },
        [this] { Trigger("Rename1"); }));
    EXPECT_EQ(window->Cell(1, 1), "Side A.wav");
    EXPECT_EQ(ReadSamples(OutDir() + "/Side A.wav"), CountingSamples(0, 3));
}

// On a slow disk the writer is still writing the last tracks after Stop. A
// Join asked for meanwhile waits for them with its progress box up, and the
// window goes on; then it joins the whole takes. A Record asked for during
// the wait waits too, and a Stop calls it off.
TEST_F(NoTakeLostTest, AnEditWaitsForTheWriterAndAStopCallsOffAWaitingRecord) {
    auto disk = std::make_unique<SlowDisk>();
    RecordTracks({3, 2});
    ASSERT_FALSE(window->Controller().Recorder().isWritten());
    window->SetRow(1);
    platform.answers = {kavoth::mbYes};
    bool waited = false;
    bool recordCalledOff = false;
    QTimer::singleShot(0, window.get(), [&] {
        // Inside the edit's wait: the window still answers.
        auto* progress = window->findChild<QProgressDialog*>();
        waited = progress != nullptr && progress->labelText().contains("Waiting") &&
                 window->Cell(1, 2) == "Track002.wav";
        window->HandleRemoteMessage(3100); // Record: waits for the edit
        window->HandleRemoteMessage(3200); // Stop: calls that Record off
        recordCalledOff = !window->Controller().Recorder().isRecording();
        disk->Release();
    });
    Trigger("miJoinNext");
    EXPECT_TRUE(waited);
    EXPECT_TRUE(recordCalledOff);
    std::vector<std::int16_t> both = CountingSamples(0, 5);
    EXPECT_EQ(ReadSamples(OutDir() + "/Track001.wav"), both);
    EXPECT_FALSE(QFileInfo::exists(OutDir() + "/Track002.wav"));
    EXPECT_EQ(window->RowCount(), 2);
    QTest::qWait(50);
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    EXPECT_EQ(window->Controller().TrackCounter(), 2);
}

// On a slow disk the writer is still writing the last track after Stop. Play
// returns at once and the window goes on meanwhile; the track plays once it
// is on the disk, from its first sample. A Stop meanwhile calls the Play off.
TEST_F(NoTakeLostTest, PlayWaitsForTheWriterWithoutHoldingTheWindow) {
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped while it waits" : "left to wait");
        SlowDisk disk;
        const ReleaseAfter bound(disk, std::chrono::seconds(5));
        RecordTracks({2});
        ASSERT_FALSE(window->Controller().Recorder().isWritten());
        const int row = window->RowCount() - 1;
        window->SetRow(row);
        window->sbPlayClick();
        EXPECT_FALSE(window->Controller().PlaybackRuns());
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 10; }, 5000));
        EXPECT_FALSE(window->Controller().PlaybackRuns());
        if (stopped) {
            window->sbStopClick();
        }

        // Told after the Play's own call, which so has come and gone.
        bool written = false;
        window->Controller().Recorder().whenWritten([&written] { written = true; });
        disk.Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return written; }, 5000));
        EXPECT_FALSE(bound.Fired()) << "the window waited for the writer";
        if (stopped) {
            EXPECT_FALSE(window->Controller().PlaybackRuns());
            EXPECT_FALSE(sound.playbackRunning());
            continue;
        }
        ASSERT_TRUE(window->Controller().PlaybackRuns());
        EXPECT_EQ(window->Controller().Player().fileName(), window->TrackPath(row));
        EXPECT_EQ(sound.pull(8), Counting(0, 8)) << "the track from its first sample";
        window->sbStopClick();
    }
}

// The output folder changed after recording: the list's tracks are still
// where they were recorded. Join, rename and play act on them there; files
// of the same names in the new folder were never part of the session and
// stay, Clear included.
TEST_F(NoTakeLostTest, EditsActWhereTheTracksWereRecorded) {
    RecordTracks({2, 1, 1});
    window->Controller().Recorder().waitUntilWritten();
    const QString other = root.path() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    for (const char* name : {"Track001.wav", "Track002.wav", "Track003.wav"}) {
        Put(other + "/" + name, QByteArray("not this session's ") + name);
    }
    window->SetOutputFolder(other);

    window->SetRow(1);
    platform.answers = {kavoth::mbYes};
    Trigger("miJoinNext");
    EXPECT_EQ(ReadSamples(OutDir() + "/Track001.wav"), CountingSamples(0, 3));
    EXPECT_FALSE(QFileInfo::exists(OutDir() + "/Track002.wav"));

    auto* form = Control<TFormEdit>(window.get(), "FormEdit");
    window->SetRow(2);
    ASSERT_TRUE(WithModal(
        form,
        [&] {
            Control<QLineEdit>(form, "dfsEdit")->setText("Last");
            Control<TKVButton>(form, "pbOK")->Click();
        },
        [this] { Trigger("Rename1"); }));
    EXPECT_EQ(window->Cell(1, 2), "Last.wav");
    EXPECT_EQ(ReadSamples(OutDir() + "/Last.wav"), CountingSamples(3 * kBuffer / 2, 1));
    EXPECT_FALSE(QFileInfo::exists(other + "/Last.wav"));

    window->SetRow(1);
    window->sbPlayClick();
    EXPECT_EQ(window->Controller().Player().fileName(), OutDir() + "/Track001.wav");
    window->sbStopClick();

    platform.answers = {kavoth::mbYes};
    window->miNewClick();
    for (const char* name : {"Track001.wav", "Track002.wav", "Track003.wav"}) {
        EXPECT_EQ(Content(other + "/" + name), QByteArray("not this session's ") + name);
    }
}

// Clear asks first, and its question runs its own event loop: a Record
// arriving meanwhile (the timer, a remote message) starts a track, and Clear
// then deletes nothing, neither the finished takes nor the one being written.
TEST_F(NoTakeLostTest, ARecordingStartedWhileClearAsksKeepsEveryTake) {
    RecordTracks({2});
    window->Controller().Recorder().waitUntilWritten();
    platform.answers = {kavoth::mbYes};
    platform.whileMessageShown = [this](const QString&) { window->HandleRemoteMessage(3100); };
    window->miNewClick();
    platform.whileMessageShown = nullptr;
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    Feed(1, 2 * kBuffer / 2);
    window->sbStopClick();
    window->Controller().Recorder().waitUntilWritten();
    EXPECT_EQ(window->RowCount(), 3);
    EXPECT_EQ(ReadSamples(OutDir() + "/Track001.wav"), CountingSamples(0, 2));
    EXPECT_EQ(ReadSamples(OutDir() + "/Track002.wav"), CountingSamples(2 * kBuffer / 2, 1));
}
