// Fixing splits from the track list: the waveform of the selected track,
// Join with Next, Split Here and Split into Tracks, with the rows, the
// playlist entries and the counter following the files.

#include "MainWindowFixture.h"
#include "ModalDialogPoll.h"
#include "support/Control.h"
#include "support/GeneratedSide.h"
#include "support/TestWav.h"

#include "controls/TBitmapSlider.h"
#include "controls/TWaveformView.h"
#include "dialogs/TFormEdit.h"
#include "engine/RecordingCounters.h"
#include "playlist/TM3uListBox.h"
#include "trackedit/FileSteps.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using kavoth::test::ReadWav;
using kavoth::test::WriteWav;

namespace {

constexpr int kRate = 44100;
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Stereo noise that shows a frame moved, dropped or doubled.
std::vector<short> Noise(std::int64_t frames, std::uint32_t seed) {
    std::vector<short> samples(static_cast<std::size_t>(frames * 2));
    for (short& s : samples) {
        seed = seed * 1664525U + 1013904223U;
        s = static_cast<short>(static_cast<int>(seed >> 16) - 32768);
    }
    return samples;
}

std::vector<short> Joined(std::vector<short> a, const std::vector<short>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The four-song side, and the first frame of each song.
std::vector<short> Side(std::vector<std::int64_t>& songStarts) {
    const auto side = kavoth::test::GenerateSide(kavoth::test::kFourSongSide, kRate);
    for (const int piece : kavoth::test::kFourSongStarts) {
        songStarts.push_back(side.starts[static_cast<std::size_t>(piece)]);
    }
    return side.samples;
}

class TrackEditTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            window->Controller().SetTrackCounter(i + 1);
            window->PrepareNextTrackFile();
            tracks.push_back(Noise(10000 + 1000 * i, static_cast<std::uint32_t>(i + 1)));
            ASSERT_TRUE(WriteWav(Path(i + 1), kRate, 2, kWav16, tracks.back()));
        }
        ASSERT_EQ(window->RowCount(), 4);
        ASSERT_EQ(List().EntryCount(), 3);
    }

    QString Path(int row) const { return OutDir() + "/" + window->Cell(1, row); }
    TM3uListBox& List() const { return window.get()->Controller().Playlist(); }
    TWaveformView& Waveform() const { return *Control<TWaveformView>(window.get(), "Waveform"); }
    // Runs the command and lets the edit it starts finish.
    void Trigger(const char* action) {
        Control<QAction>(window.get(), action)->trigger();
        WaitUntilEdited();
    }
    QStringList Names() const {
        QStringList names;
        for (int row = 1; row < window->RowCount(); ++row) {
            names << window->Cell(0, row) + " " + window->Cell(1, row);
        }
        return names;
    }
    void ShowWaveform() {
        window->show();
        Control<QAction>(window.get(), "miShowWaveform")->setChecked(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Waveform().Frames() > 0; }, 5000));
    }

    std::vector<std::vector<short>> tracks;
};

TEST_F(TrackEditTest, JoinWithNextJoinsTheFilesTheRowsAndThePlaylist) {
    window->SetRow(1);
    platform.answers = {kavoth::mbYes};
    Trigger("miJoinNext");

    EXPECT_EQ(Names(), QStringList({"01 Track001.wav", "02 Track003.wav"}));
    EXPECT_FALSE(QFile::exists(OutDir() + "/Track002.wav"));
    const auto joined = ReadWav(OutDir() + "/Track001.wav");
    ASSERT_TRUE(joined.opened);
    EXPECT_TRUE(joined.samples == Joined(tracks[0], tracks[1]));
    EXPECT_EQ(List().EntryCount(), 2) << "one playlist entry per track row";
    const auto counters = kavoth::engine::FormatRecordingCounters(21000 * 1000 / kRate, kRate * 4);
    EXPECT_EQ(window->Cell(2, 1), QString::fromStdString(counters.timeText));
    EXPECT_EQ(window->Cell(3, 1), QString::fromStdString(counters.sizeText));
    EXPECT_EQ(window->Row(), 1);

    // The last row has nothing to join; a No changes nothing.
    window->SetRow(2);
    Trigger("miJoinNext");
    window->SetRow(1);
    platform.answers = {kavoth::mbNo};
    Trigger("miJoinNext");
    EXPECT_EQ(Names(), QStringList({"01 Track001.wav", "02 Track003.wav"}));
}

TEST_F(TrackEditTest, AFailedJoinLeavesTheRowsAndSaysWhy) {
    QFile::remove(OutDir() + "/Track002.wav");
    window->SetRow(1);
    platform.answers = {kavoth::mbYes};
    Trigger("miJoinNext");
    EXPECT_EQ(Names(), QStringList({"01 Track001.wav", "02 Track002.wav", "03 Track003.wav"}));
    ASSERT_FALSE(platform.messages.isEmpty());
    EXPECT_TRUE(platform.messages.last().contains("Track002.wav"))
        << platform.messages.last().toStdString();
    EXPECT_TRUE(ReadWav(OutDir() + "/Track001.wav").samples == tracks[0]);
}

TEST_F(TrackEditTest, SplitHereCutsAtTheMarkIntoANewRowNamedByTheCounter) {
    window->SetRow(2);
    // Without a mark there is nothing to split at.
    Trigger("miSplitHere");
    EXPECT_EQ(window->RowCount(), 4);

    ShowWaveform();
    EXPECT_EQ(Waveform().Track(), Path(2));
    EXPECT_EQ(Waveform().Frames(), 11000);
    Waveform().SetUserMark(4000);
    Trigger("miSplitHere");

    EXPECT_EQ(Names(), QStringList({"01 Track001.wav", "02 Track002.wav", "03 Track004.wav",
                                    "04 Track003.wav"}));
    EXPECT_EQ(window->Controller().TrackCounter(), 4);
    EXPECT_EQ(List().EntryCount(), 4);
    const auto head = ReadWav(OutDir() + "/Track002.wav");
    const auto tail = ReadWav(OutDir() + "/Track004.wav");
    EXPECT_EQ(head.framesRead, 4000);
    EXPECT_TRUE(Joined(head.samples, tail.samples) == tracks[1]);
    // The list shows the first part again, read afresh.
    EXPECT_EQ(window->Row(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Waveform().Frames() == 4000; }, 5000));

    // The waveform is shown again at the next start.
    Restart();
    EXPECT_TRUE(Control<QAction>(window.get(), "miShowWaveform")->isChecked());
}

TEST_F(TrackEditTest, SplitIntoTracksCutsASideAtItsLongestPauses) {
    std::vector<std::int64_t> songs;
    const std::vector<short> side = Side(songs);
    ASSERT_TRUE(WriteWav(Path(3), kRate, 2, kWav16, side));
    Control<TBitmapSlider>(window.get(), "NoiseGate")->SetPosition(132);
    Control<TBitmapSlider>(window.get(), "WhideGate")->SetPosition(8);
    Control<TBitmapSlider>(window.get(), "MinSec")->SetPosition(1);
    ASSERT_EQ(Control<TBitmapSlider>(window.get(), "MinSec")->Position(), 1);
    window->show();
    window->SetRow(3);

    // Asked for more tracks than the side has pauses for: nothing is written.
    platform.integerAnswers = {9};
    Trigger("miSplitInto");
    EXPECT_EQ(window->RowCount(), 4);
    ASSERT_FALSE(platform.messages.isEmpty());
    EXPECT_TRUE(platform.messages.last().contains("too few"))
        << platform.messages.last().toStdString();

    // Four songs: the cuts are shown, then made at the three real pauses and
    // not in the quiet passage inside the second song.
    platform.integerAnswers = {4};
    platform.answers = {kavoth::mbYes};
    std::vector<qint64> shown;
    platform.whileMessageShown = [&](const QString&) { shown = Waveform().Marks(); };
    Trigger("miSplitInto");
    EXPECT_EQ(shown.size(), 3u);

    EXPECT_EQ(Names(), QStringList({"01 Track001.wav", "02 Track002.wav", "03 Track003.wav",
                                    "04 Track004.wav", "05 Track005.wav", "06 Track006.wav"}));
    std::vector<short> all;
    std::int64_t start = 0;
    for (int row = 3; row <= 6; ++row) {
        const auto part = ReadWav(Path(row));
        ASSERT_TRUE(part.opened) << row;
        const std::int64_t song = songs[static_cast<std::size_t>(row - 3)];
        // Each part begins in the pause before its song.
        EXPECT_LE(start, song) << row;
        if (row > 3) {
            EXPECT_GT(start, songs[static_cast<std::size_t>(row - 4)] + kRate) << row;
        }
        start += part.framesRead;
        all = Joined(all, part.samples);
    }
    EXPECT_TRUE(all == side);
    EXPECT_EQ(List().EntryCount(), 6);
}

// A side recorded as three tracks, the first cut inside the longest pause
// and the second inside the third song: selected as a run, it is read as
// one recording and cut at its longest pauses, the pause across two files
// being one.
TEST_F(TrackEditTest, SplitIntoTracksCutsASelectedRunAtItsLongestPauses) {
    const auto generated = kavoth::test::GenerateSide(kavoth::test::kFourSongSide, kRate);
    const std::vector<short>& side = generated.samples;
    std::vector<std::int64_t> songs;
    for (const int piece : kavoth::test::kFourSongStarts) {
        songs.push_back(generated.starts[static_cast<std::size_t>(piece)]);
    }
    const std::int64_t end = generated.starts.back();
    const std::int64_t cuts[] = {0, generated.starts[1] + kRate,
                                 generated.starts[6] + kRate * 3 / 2, end};
    for (int row = 1; row <= 3; ++row) {
        ASSERT_TRUE(WriteWav(
            Path(row), kRate, 2, kWav16,
            std::vector<short>(side.begin() + cuts[row - 1] * 2, side.begin() + cuts[row] * 2)));
    }
    Control<TBitmapSlider>(window.get(), "NoiseGate")->SetPosition(132);
    Control<TBitmapSlider>(window.get(), "WhideGate")->SetPosition(8);
    Control<TBitmapSlider>(window.get(), "MinSec")->SetPosition(1);
    window->show();
    auto* grid = Control<QTableView>(window.get(), "Grid");
    const auto selectRun = [&](int first, int last) {
        window->SetRow(first);
        grid->setFocus();
        for (int row = first; row < last; ++row) {
            QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        }
    };
    const auto sideFromParts = [&] {
        std::vector<short> all;
        for (int row = 1; row < window->RowCount(); ++row) {
            all = Joined(all, ReadWav(Path(row)).samples);
        }
        return all;
    };

    selectRun(1, 3);
    EXPECT_EQ(window->SelectedRun(), std::make_pair(1, 3));
    EXPECT_EQ(window->Row(), 3) << "the current row moves with the selection";
    platform.integerAnswers = {4};
    platform.answers = {kavoth::mbYes};
    std::vector<qint64> shown;
    qint64 shownFrames = 0;
    platform.whileMessageShown = [&](const QString&) {
        shown = Waveform().Marks();
        shownFrames = Waveform().Frames();
    };
    Trigger("miSplitInto");
    EXPECT_TRUE(platform.messages.contains("How many tracks do the 3 selected tracks hold?"));
    ASSERT_FALSE(platform.integerOffers.empty());
    EXPECT_EQ(platform.integerOffers.back(), (std::array<int, 3>{3, 1, 99}));
    EXPECT_EQ(shownFrames, end) << "the run's waveform, before anything is written";
    EXPECT_EQ(shown.size(), 3u);

    EXPECT_EQ(Names(), QStringList({"01 Track001.wav", "02 Track002.wav", "03 Track003.wav",
                                    "04 Track004.wav"}));
    EXPECT_EQ(window->Controller().TrackCounter(), 4);
    EXPECT_EQ(List().EntryCount(), 4);
    std::int64_t start = 0;
    for (int row = 1; row <= 4; ++row) {
        const std::int64_t song = songs[static_cast<std::size_t>(row - 1)];
        // Each part begins in the pause before its song.
        EXPECT_LE(start, song) << row;
        if (row > 1) {
            EXPECT_GT(start, songs[static_cast<std::size_t>(row - 2)] + kRate) << row;
        }
        start += ReadWav(Path(row)).framesRead;
    }
    EXPECT_TRUE(sideFromParts() == side);
    EXPECT_EQ(window->SelectedRun(), std::make_pair(1, 1));

    // The four tracks said to hold two: one cut at the longest pause, and
    // the tracks left over go with their rows and playlist entries.
    selectRun(1, 4);
    platform.integerAnswers = {2};
    platform.answers = {kavoth::mbYes};
    Trigger("miSplitInto");
    EXPECT_EQ(Names(), QStringList({"01 Track001.wav", "02 Track002.wav"}));
    EXPECT_FALSE(QFile::exists(OutDir() + "/Track003.wav"));
    EXPECT_FALSE(QFile::exists(OutDir() + "/Track004.wav"));
    EXPECT_EQ(List().EntryCount(), 2);
    EXPECT_EQ(window->Controller().TrackCounter(), 4);
    const auto first = ReadWav(Path(1));
    EXPECT_GT(first.framesRead, songs[0] + 4 * kRate);
    EXPECT_LT(first.framesRead, songs[1]);
    const auto counters =
        kavoth::engine::FormatRecordingCounters((end - first.framesRead) * 1000 / kRate, kRate * 4);
    EXPECT_EQ(window->Cell(2, 2), QString::fromStdString(counters.timeText));
    EXPECT_TRUE(sideFromParts() == side);

    // One track joins the run.
    selectRun(1, 2);
    platform.integerAnswers = {1};
    platform.answers = {kavoth::mbYes};
    Trigger("miSplitInto");
    EXPECT_EQ(Names(), QStringList({"01 Track001.wav"}));
    EXPECT_EQ(List().EntryCount(), 1);
    EXPECT_TRUE(ReadWav(Path(1)).samples == side);
}

// A click with Shift held selects the run up to the clicked track and
// renames nothing; the title row is never part of a run.
TEST_F(TrackEditTest, AShiftClickSelectsARunOfTracksWithoutRenaming) {
    window->show();
    auto* grid = Control<QTableView>(window.get(), "Grid");
    auto* form = Control<TFormEdit>(window.get(), "FormEdit");
    const auto shiftClick = [&](int row) {
        return WithModal(
            form, [&] { form->close(); },
            [&] {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                                  grid->visualRect(grid->model()->index(row, 1)).center());
            });
    };
    window->SetRow(1);
    EXPECT_FALSE(shiftClick(3)) << "the rename dialog opened";
    EXPECT_EQ(window->SelectedRun(), std::make_pair(1, 3));
    EXPECT_EQ(window->Row(), 3);

    window->SetRow(2);
    EXPECT_FALSE(shiftClick(0));
    EXPECT_EQ(window->SelectedRun(), std::make_pair(1, 2));
    for (const QModelIndex& index : grid->selectionModel()->selectedIndexes()) {
        EXPECT_GT(index.row(), 0);
    }
    EXPECT_EQ(Names(), QStringList({"01 Track001.wav", "02 Track002.wav", "03 Track003.wav"}));
}

// The waveform of a side: the envelope stands tall over the songs and flat
// over the pauses, and the quietest places come as marks. With
// KAVOTH_PICTURE set, the window is saved there as a picture.
TEST_F(TrackEditTest, TheWaveformShowsTheSongsThePausesAndTheQuietestPlaces) {
    std::vector<std::int64_t> songs;
    ASSERT_TRUE(WriteWav(Path(3), kRate, 2, kWav16, Side(songs)));
    Control<TBitmapSlider>(window.get(), "NoiseGate")->SetPosition(132);
    Control<TBitmapSlider>(window.get(), "WhideGate")->SetPosition(8);
    Control<TBitmapSlider>(window.get(), "MinSec")->SetPosition(1);
    window->resize(640, 480);
    window->SetRow(3);
    ShowWaveform();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Waveform().Marks().size() >= 3; }, 5000));

    const QImage image = Waveform().grab().toImage();
    const auto envelopeHeight = [&](std::int64_t frame) {
        const int x = Waveform().ColumnOf(frame);
        int lit = 0;
        for (int y = 0; y < image.height(); ++y) {
            lit += image.pixel(x, y) == TWaveformView::EnvelopeColor ? 1 : 0;
        }
        return lit;
    };
    const int songHeight = envelopeHeight(songs[0] + kRate);
    EXPECT_GT(songHeight, image.height() / 8);
    EXPECT_LT(envelopeHeight(songs[1] - kRate), songHeight / 4) << "in the longest pause";
    // The suggested marks lie in the pauses, not in the songs.
    for (const qint64 mark : Waveform().Marks()) {
        EXPECT_LT(envelopeHeight(mark), songHeight / 4) << "mark at frame " << mark;
    }
    if (const QByteArray picture = qgetenv("KAVOTH_PICTURE"); !picture.isEmpty()) {
        // The rows as a recording leaves them.
        for (int row = 1; row <= 3; ++row) {
            const auto track = ReadWav(Path(row));
            const auto counters =
                kavoth::engine::FormatRecordingCounters(track.framesRead * 1000 / kRate, kRate * 4);
            window->SetCell(2, row, QString::fromStdString(counters.timeText));
            window->SetCell(3, row, QString::fromStdString(counters.sizeText));
        }
        window->grab().save(QString::fromLocal8Bit(picture));
    }
}

// A question box runs its own event loop: a Record that comes while it is
// open (the timer, F12, a remote message) wins, and the edit is not made.
TEST_F(TrackEditTest, ARecordingStartedWhileTheQuestionIsOpenCancelsTheEdit) {
    window->SetRow(1);
    platform.answers = {kavoth::mbYes};
    platform.whileMessageShown = [&](const QString&) { window->HandleRemoteMessage(3100); };
    Trigger("miJoinNext");
    ASSERT_TRUE(window->Controller().RecordingRuns());
    EXPECT_TRUE(QFile::exists(OutDir() + "/Track002.wav"));
    EXPECT_TRUE(ReadWav(OutDir() + "/Track001.wav").samples == tracks[0]);
    window->sbStopClick();
}

// A Record that comes while tracks are edited (the timer, F12, a remote
// message) waits for the edit and then starts.
TEST_F(TrackEditTest, RecordWaitsForTheEditAndTheCommandsWaitForTheRecording) {
    window->SetRow(1);
    platform.answers = {kavoth::mbYes};
    bool recordedDuringEdit = false;
    // The confirmation comes before the edit; the edit's own event loop
    // handles the Record posted here.
    platform.whileMessageShown = [&](const QString&) {
        QMetaObject::invokeMethod(
            window.get(),
            [&] {
                window->HandleRemoteMessage(3100);
                recordedDuringEdit = window->Controller().RecordingRuns();
            },
            Qt::QueuedConnection);
    };
    Trigger("miJoinNext");
    EXPECT_FALSE(recordedDuringEdit);
    EXPECT_EQ(window->Cell(1, 2), "Track003.wav") << "the join was made";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Controller().RecordingRuns(); }, 5000));

    // While recording the editing commands are off and do nothing.
    EXPECT_FALSE(Control<QAction>(window.get(), "miJoinNext")->isEnabled());
    const int rows = window->RowCount();
    window->SetRow(1);
    Trigger("miJoinNext");
    EXPECT_EQ(window->RowCount(), rows);
    window->sbStopClick();
    EXPECT_TRUE(Control<QAction>(window.get(), "miJoinNext")->isEnabled());
}

// The edit runs off the UI thread, and nothing waits for it there: while its
// worker is held at its first file step, the window's event loop runs its
// timers and takes remote messages, and the rows stay as they were. A Record
// taken meanwhile starts once the edit is done.
TEST_F(TrackEditTest, WhileAnEditWorksTheWindowGoesOnAndARecordWaitsForIt) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::atomic<bool> reached{false};
        void Open() {
            {
                const std::lock_guard lock(mutex);
                open = true;
            }
            changed.notify_all();
        }
    };
    const auto gate = std::make_shared<Gate>();
    kavoth::trackedit::SetStepHook([gate](const char*, const QString&) {
        gate->reached = true;
        std::unique_lock lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->open; });
    });
    struct Unhook {
        std::shared_ptr<Gate> gate;
        ~Unhook() {
            gate->Open();
            kavoth::trackedit::SetStepHook({});
        }
    } unhook{gate};
    // Were the command to wait for its edit, only this would let it return.
    bool openedByTheBound = false;
    QTimer::singleShot(5000, window.get(), [&] {
        openedByTheBound = true;
        gate->Open();
    });

    window->SetRow(1);
    platform.answers = {kavoth::mbYes};
    Control<QAction>(window.get(), "miJoinNext")->trigger();
    EXPECT_TRUE(Editing()) << "the command returned before its edit was done";
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->reached.load(); }, 5000));

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    bool remoteTaken = false;
    QMetaObject::invokeMethod(
        window.get(),
        [&] {
            window->HandleRemoteMessage(3100);
            remoteTaken = true;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return remoteTaken && ticks >= 10; }, 5000));
    EXPECT_TRUE(Editing());
    EXPECT_FALSE(window->Controller().RecordingRuns()) << "the Record waits for the edit";
    EXPECT_EQ(Names(), QStringList({"01 Track001.wav", "02 Track002.wav", "03 Track003.wav"}));

    gate->Open();
    WaitUntilEdited();
    EXPECT_FALSE(openedByTheBound);
    EXPECT_EQ(Names(), QStringList({"01 Track001.wav", "02 Track003.wav"}));
    EXPECT_TRUE(ReadWav(OutDir() + "/Track001.wav").samples == Joined(tracks[0], tracks[1]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Controller().RecordingRuns(); }, 5000));
    window->sbStopClick();
}

// The program (here the editor as a program of its own) is killed while a
// Join names its result in: the joined track is in place and the second
// track is still there, and hidden names are left. The next start finishes
// the join and says so; the visible files then hold every sample once.
TEST_F(TrackEditTest, AJoinCutShortByACrashIsFinishedAtTheNextStart) {
    // Where the join removes the second track: the step it is killed at.
    QTemporaryDir scratch;
    for (const char* name : {"a.wav", "b.wav"}) {
        ASSERT_TRUE(QFile::copy(Path(1), scratch.filePath(name)));
    }
    QProcess dry;
    dry.start(KAVOTH_TRACK_EDIT, {"--journal", scratch.filePath("journal"), "--steps", "join",
                                  scratch.filePath("a.wav"), scratch.filePath("b.wav")});
    ASSERT_TRUE(dry.waitForFinished(20000));
    const QStringList steps = QString::fromLocal8Bit(dry.readAllStandardOutput()).split('\n');
    const int removal = static_cast<int>(steps.indexOf("unlink\t" + scratch.filePath("b.wav"))) + 1;
    ASSERT_GT(removal, 0) << steps.join('\n').toStdString();

    QProcess killed;
    killed.start(KAVOTH_TRACK_EDIT, {"--journal", root.path() + "/config/kavoth/edits", "--kill-at",
                                     QString::number(removal), "join", Path(1), Path(2)});
    ASSERT_TRUE(killed.waitForFinished(20000));
    ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFile::exists(Path(2))) << "killed before the second track went";

    platform.messages.clear();
    Restart();
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_TRUE(platform.messages.front().contains("put right"))
        << platform.messages.front().toStdString();
    EXPECT_TRUE(ReadWav(OutDir() + "/Track001.wav").samples == Joined(tracks[0], tracks[1]));
    EXPECT_FALSE(QFile::exists(OutDir() + "/Track002.wav"));
    EXPECT_TRUE(ReadWav(OutDir() + "/Track003.wav").samples == tracks[2]);
    EXPECT_EQ(QDir(OutDir()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({"Track001.wav", "Track003.wav"}));
    EXPECT_TRUE(QDir(root.path() + "/config/kavoth/edits").isEmpty());
}

} // namespace
