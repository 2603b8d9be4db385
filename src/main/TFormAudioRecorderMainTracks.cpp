// The main window's track editing: the waveform of the selected track, and
// joining and splitting finished tracks without recording them again.

#include "main/TFormAudioRecorderMain.h"

#include "audio/LoudnessMeter.h"
#include "audio/PeakFile.h"
#include "controls/TWaveformView.h"
#include "dialogs/TFormAudioFileInfo.h"
#include "dialogs/TFormTrackNames.h"
#include "engine/PauseFinder.h"
#include "engine/PeakSummary.h"
#include "main/TTrackGrid.h"
#include "platform/Platform.h"
#include "playlist/TFileInfo.h"
#include "playlist/TM3UData.h"
#include "playlist/TM3uListBox.h"
#include "trackedit/TrackFileEdit.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

using kavoth::JobControl;
using kavoth::MsgKind;
using kavoth::trackedit::EditResult;

namespace {

// How often the playing position moves on the waveform.
constexpr int kPositionIntervalMs = 50;
// Suggested cut marks shown on a track.
constexpr int kSuggestedMarks = 12;

} // namespace

void TFormAudioRecorderMain::BuildTrackEditing() {
    miSession->insertSeparator(ExporttoM3UList1);
    miJoinNext = new QAction("&Join with Next", this);
    miJoinNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    miSplitHere = new QAction("Split &Here", this);
    miSplitHere->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    miSplitInto = new QAction("Split into &Tracks...", this);
    miSplitInto->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    miShowWaveform = new QAction("&Waveform", this);
    miShowWaveform->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    miShowWaveform->setCheckable(true);
    for (QAction* action : {miShowWaveform, miJoinNext, miSplitHere, miSplitInto}) {
        miSession->insertAction(ExporttoM3UList1, action);
    }
    miSession->insertSeparator(ExporttoM3UList1);
    miJoinNext->setObjectName("miJoinNext");
    miSplitHere->setObjectName("miSplitHere");
    miSplitInto->setObjectName("miSplitInto");
    miShowWaveform->setObjectName("miShowWaveform");
    connect(miJoinNext, &QAction::triggered, this, &TFormAudioRecorderMain::miJoinNextClick);
    connect(miSplitHere, &QAction::triggered, this, &TFormAudioRecorderMain::miSplitHereClick);
    connect(miSplitInto, &QAction::triggered, this, &TFormAudioRecorderMain::miSplitIntoClick);
    connect(miShowWaveform, &QAction::toggled, this, &TFormAudioRecorderMain::miWaveformClick);

    Waveform = new TWaveformView(PanelGrid);
    Waveform->setObjectName("Waveform");
    Waveform->setFixedHeight(110);
    Waveform->hide();
    PanelGrid->layout()->addWidget(Waveform);
    connect(Waveform, &TWaveformView::PlayFrom, this, &TFormAudioRecorderMain::WaveformPlayFrom);
    // The title row may be the current cell, but not part of a run.
    connect(&FController.Tracks().Selection(), &QItemSelectionModel::selectionChanged, this,
            [this] { FController.Tracks().KeepSelectionToTracks(); });
    connect(&FController.Tracks().Selection(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (current.row() != previous.row()) {
                    ShowSelectedTrack();
                }
            });
    FPositionTimer = new QTimer(this);
    FPositionTimer->setInterval(kPositionIntervalMs);
    connect(FPositionTimer, &QTimer::timeout, this, [this] {
        if (Waveform->isVisible() && FController.Player().isPlaying() &&
            FController.Player().fileName() == Waveform->Track()) {
            Waveform->SetPosition(FController.Player().positionFrames());
        }
    });
    // The waveform follows a track it shows while it plays.
    connect(&FController, &RecorderController::playbackStarted, this, [this](const QString& path) {
        if (Waveform->isVisible() && Waveform->Track() == path) {
            FPositionTimer->start();
        }
    });
    connect(&FController.Player(), &kavoth::audio::WavePlayer::stopped, this, [this] {
        FPositionTimer->stop();
        if (FController.Player().fileName() == Waveform->Track()) {
            Waveform->SetPosition(FController.Player().positionFrames());
        }
    });

    // The track list's own menu, from the keyboard (the menu key or
    // Shift+F10): a mouse button on the list renames the track.
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(miPlay);
        menu.addAction(Rename1);
        menu.addSeparator();
        menu.addAction(miJoinNext);
        menu.addAction(miSplitHere);
        menu.addAction(miSplitInto);
        menu.addSeparator();
        menu.addAction(miShowWaveform);
        menu.exec(Grid->viewport()->mapToGlobal(at));
    });
    UpdateTrackEditCommands();
}

void TFormAudioRecorderMain::UpdateTrackEditCommands() {
    const bool idle = FController.May(RecorderController::Command::EditTracks);
    for (QAction* action : {miJoinNext, miSplitHere, miSplitInto}) {
        action->setEnabled(idle);
    }
}

bool TFormAudioRecorderMain::TrackEditAllowed() const {
    return FController.May(RecorderController::Command::EditTracks) &&
           !FController.Recorder().isRecording();
}

// A question box runs its own event loop: a recording, a playback or
// another command may have started meanwhile, and the rows may have moved.
bool TFormAudioRecorderMain::StillEditable(int row, const QStringList& paths) const {
    if (!TrackEditAllowed() || Row() != row) {
        return false;
    }
    for (int i = 0; i < paths.size(); ++i) {
        if (TrackPath(row + i) != paths[i]) {
            return false;
        }
    }
    return true;
}

// ---- The waveform ----------------------------------------------------------

void TFormAudioRecorderMain::miWaveformClick(bool shown) {
    Waveform->setVisible(shown);
    if (shown) {
        ShowSelectedTrack();
    } else {
        Waveform->Clear();
    }
}

void TFormAudioRecorderMain::ShowSelectedTrack() {
    if (Waveform == nullptr || !Waveform->isVisible()) {
        return;
    }
    // The track being recorded is not complete; nor is one being edited.
    const QString path = TrackPath(Row());
    if (path.isEmpty() || !FController.May(RecorderController::Command::ShowTrack) ||
        !QFileInfo(path).isFile()) {
        Waveform->Clear();
        return;
    }
    if (Waveform->Track() == path) {
        return;
    }
    Waveform->SetTrack(path);
    Waveform->SetUserMark(TWaveformView::NoFrame);
    Waveform->SetMarks({});
    FindSuggestedMarks(path);
}

// The quietest places of the track, found as a job by the same analysis as
// recording; shown when they come, if the track is still shown. One search
// runs at a time: a new one, or the window closing, stops the running one
// within a block of the track, without waiting for it.
void TFormAudioRecorderMain::FindSuggestedMarks(const QString& path) {
    StopFindingMarks();
    FMarkFinder = FJobs.Run(
        [path, settings = CurrentSplitSettings()](
            const JobControl& control) -> std::optional<std::vector<std::int64_t>> {
            // The search is stopped from its progress, which it is told of
            // after every block.
            const auto search = kavoth::trackedit::FindPauses(
                {path}, settings,
                [&control](std::int64_t, std::int64_t) { control.ThrowIfCancelled(); });
            if (!search) {
                return std::nullopt;
            }
            return search.finder->SuggestedMarks(kSuggestedMarks);
        },
        [this, path](std::optional<std::vector<std::int64_t>> marks) {
            if (marks && Waveform->Track() == path) {
                Waveform->SetMarks(std::vector<qint64>(marks->begin(), marks->end()));
            }
        });
}

void TFormAudioRecorderMain::StopFindingMarks() {
    FMarkFinder.Cancel();
}

void TFormAudioRecorderMain::WaveformPlayFrom(qint64 frame) {
    if (!FController.May(RecorderController::Command::PlayFrom) ||
        Waveform->Track() != TrackPath(Row())) {
        return;
    }
    if (FController.Player().isPlaying()) {
        FController.Player().stop();
    }
    FController.Player().setFileName(Waveform->Track());
    FController.Player().setPositionFrames(frame);
    sbPlayClick();
}

// ---- Editing ----------------------------------------------------------------

// The work runs as the controller's edit behind a progress box, which says
// so while the edit waits for the writer to close the tracks that ended. The
// window goes on meanwhile, handling its timers, remote messages and the
// recorder's events; nothing here waits.
void TFormAudioRecorderMain::RunWithProgress(
    const QString& caption, std::function<void(const kavoth::trackedit::Progress&)> work,
    std::function<void(const QString& failure)> done) {
    const QPointer<QProgressDialog> progress =
        new QProgressDialog(caption, QString(), 0, 1000, this);
    // Later values go to the bar directly: the box's own setValue would run
    // the event loop inside a report.
    const QPointer<QProgressBar> bar = new QProgressBar(progress);
    progress->setBar(bar);
    progress->setRange(0, 1000);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(500);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // The box shows itself after its minimum duration from here on.
    progress->setValue(0);

    progress->setLabelText("Waiting for the recorded tracks to be written...");
    FController.RunEdit(
        [work = std::move(work)](const JobControl& control) {
            work([&control](std::int64_t done, std::int64_t total) {
                control.Progress(done, total);
            });
        },
        [progress, done = std::move(done)](const QString& failure) {
            delete progress.data();
            done(failure);
        },
        [progress, caption] {
            if (progress) {
                progress->setLabelText(caption);
            }
        },
        [bar](double fraction) {
            if (bar) {
                bar->setValue(static_cast<int>(fraction * 1000));
            }
        });
}

void TFormAudioRecorderMain::RunTrackEdit(
    const QString& caption, std::function<EditResult(const kavoth::trackedit::Progress&)> edit,
    std::vector<FileTags> tags, std::function<void(bool, const QStringList&)> done) {
    // Nothing may hold the files: the player lets go, the waveform forgets.
    if (FController.Player().isPlaying()) {
        FController.Player().stop();
    }
    FController.Player().setFileName(QString());
    Waveform->Clear();

    struct Outcome {
        EditResult result;
        QStringList tagFailures;
        // What the new files measure.
        std::vector<std::pair<QString, kavoth::audio::TrackLoudness>> loudness;
    };
    const auto outcome = std::make_shared<Outcome>();
    RunWithProgress(
        caption,
        [edit = std::move(edit), tags = std::move(tags),
         outcome](const kavoth::trackedit::Progress& progress) mutable {
            outcome->result = edit(progress);
            if (!outcome->result) {
                return;
            }
            // The files the edit made are new ones: they are measured, for
            // nobody measured them as they were written, and take the tags
            // again with their own ReplayGain values.
            for (FileTags& job : tags) {
                try {
                    const kavoth::audio::TrackLoudness loudness =
                        kavoth::audio::MeasureTrackFile(QFile::encodeName(job.path).toStdString());
                    job.tags.replayGain = kavoth::audio::TrackReplayGain(loudness);
                    outcome->loudness.emplace_back(job.path, loudness);
                } catch (const std::exception&) {
                    // Left unmeasured; the tags still go in.
                }
            }
            outcome->tagFailures = WriteFileTags(tags);
        },
        [this, outcome, done = std::move(done)](const QString& failure) {
            EditResult& result = outcome->result;
            if (!failure.isEmpty()) {
                result.ok = false;
                result.error = failure;
            }
            FController.TrackListEdited();
            if (!result) {
                FPlatform.MessageBox(this, MsgKind::Error, result.error, kavoth::mbOK);
            } else if (!result.warning.isEmpty()) {
                FPlatform.MessageBox(this, MsgKind::Warning, result.warning, kavoth::mbOK);
            }
            done(result.ok, outcome->tagFailures);
            // The rows of the new files are there now.
            for (const auto& [path, loudness] : outcome->loudness) {
                if (const int row = FController.RowOf(path); row > 0) {
                    FController.Tracks().SetLoudness(row, loudness);
                }
            }
        });
}

void TFormAudioRecorderMain::miJoinNextClick() {
    const int row = Row();
    if (!TrackEditAllowed() || row < 1 || row + 1 >= RowCount()) {
        return;
    }
    const QString first = TrackPath(row);
    const QString second = TrackPath(row + 1);
    if (first.isEmpty() || second.isEmpty()) {
        return;
    }
    if (FPlatform.MessageBox(this, MsgKind::Confirmation,
                             QString("Join \"%1\" and the next track \"%2\" into \"%1\"?")
                                 .arg(Cell(1, row), Cell(1, row + 1)),
                             kavoth::mbYes | kavoth::mbNo) != kavoth::mbYes ||
        !StillEditable(row, {first, second})) {
        return;
    }
    RunTrackEdit(
        "Joining the tracks...",
        [first, second](const auto& progress) {
            return kavoth::trackedit::JoinTracks(first, second, progress);
        },
        {FileTagsFor(first, Cell(1, row))},
        [this, row, first, second](bool joined, const QStringList& tagFailures) {
            if (joined) {
                RecorderController::ForgetPeakCache(first);
                RecorderController::ForgetPeakCache(second);
                FController.RemoveTrackRow(row + 1);
                FController.RenumberRows();
                FController.MeasureTrack(row);
                ReportTagFailures(tagFailures);
            }
            SetRow(row);
            ShowSelectedTrack();
        });
}

void TFormAudioRecorderMain::miSplitHereClick() {
    const int row = Row();
    if (!TrackEditAllowed() || row < 1) {
        return;
    }
    const QString path = TrackPath(row);
    if (path.isEmpty() || !Waveform->isVisible() || Waveform->Track() != path ||
        Waveform->UserMark() == TWaveformView::NoFrame) {
        FPlatform.MessageBox(this, MsgKind::Information,
                             "Show the waveform and mark the place to split at: right-click "
                             "it, or click it with Shift held.",
                             kavoth::mbOK);
        return;
    }
    SplitTrackAt(row, {Waveform->UserMark()});
}

void TFormAudioRecorderMain::miSplitIntoClick() {
    if (!TrackEditAllowed()) {
        return;
    }
    if (const auto [first, last] = SelectedRun(); last > first) {
        SplitRunInto(first, last);
        return;
    }
    const int row = Row();
    if (row < 1) {
        return;
    }
    const QString path = TrackPath(row);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return;
    }
    const std::optional<int> tracks =
        FPlatform.Integer(this, "Split into Tracks",
                          QString("How many tracks does \"%1\" hold?").arg(Cell(1, row)), 2, 2, 99);
    if (!tracks || !StillEditable(row, {path})) {
        return;
    }
    struct Found {
        std::vector<kavoth::engine::Pause> cuts;
        QString failure;
    };
    const auto found = std::make_shared<Found>();
    const int count = *tracks;
    RunWithProgress(
        "Looking for the pauses...",
        [found, path, count,
         settings = CurrentSplitSettings()](const kavoth::trackedit::Progress& progress) {
            const auto search = kavoth::trackedit::FindPauses({path}, settings, progress);
            if (search) {
                found->cuts = search.finder->BestCuts(count);
            } else {
                found->failure = search.error;
            }
        },
        [this, found, row, path, count](const QString& failure) {
            // A Record asked for during the search goes first; the marks
            // are not offered then.
            if (FController.RecordQueued()) {
                return;
            }
            if (!failure.isEmpty() || !found->failure.isEmpty()) {
                FPlatform.MessageBox(this, MsgKind::Error,
                                     failure.isEmpty() ? found->failure : failure, kavoth::mbOK);
                return;
            }
            const std::vector<kavoth::engine::Pause>& cuts = found->cuts;
            if (static_cast<int>(cuts.size()) < count - 1) {
                FPlatform.MessageBox(
                    this, MsgKind::Information,
                    QString("Only %1 pauses were found in \"%2\", too few for %3 tracks. A higher "
                            "noise gate or a shorter time gate finds more.")
                        .arg(cuts.size())
                        .arg(Cell(1, row))
                        .arg(count),
                    kavoth::mbOK);
                return;
            }
            std::vector<qint64> frames;
            for (const auto& cut : cuts) {
                frames.push_back(cut.cutFrame);
            }
            // The cut points are shown before anything is written.
            if (!Waveform->isVisible()) {
                miShowWaveform->setChecked(true);
            }
            ShowSelectedTrack();
            Waveform->SetMarks(frames);
            if (FPlatform.MessageBox(this, MsgKind::Confirmation,
                                     QString("Split \"%1\" into %2 tracks at the marked pauses?")
                                         .arg(Cell(1, row))
                                         .arg(count),
                                     kavoth::mbYes | kavoth::mbNo) != kavoth::mbYes ||
                !StillEditable(row, {path})) {
                return;
            }
            SplitTrackAt(row, frames);
        });
}

void TFormAudioRecorderMain::SplitTrackAt(int row, const std::vector<qint64>& frames) {
    const QString path = TrackPath(row);
    const QString folder = QFileInfo(path).path();
    QStringList names;
    std::vector<QString> paths;
    const std::int32_t counter = FController.TrackCounter();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QString name =
            FController.NextPartName(kavoth::audio::TrackFileTypeOf(path.toStdString()));
        if (!RecorderController::IsPlainFileName(name) || names.contains(name) ||
            QFileInfo::exists(folder + "/" + name)) {
            FController.SetTrackCounter(counter);
            CommitTrackStart();
            FPlatform.MessageBox(
                this, MsgKind::Error,
                QString("The next track name \"%1\" is taken; the track was not split.").arg(name),
                kavoth::mbOK);
            return;
        }
        names << name;
        paths.push_back(folder + "/" + name);
    }
    std::vector<FileTags> tags{FileTagsFor(path, Cell(1, row))};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        tags.push_back(FileTagsFor(paths[i], names[static_cast<qsizetype>(i)]));
    }
    RunTrackEdit(
        "Splitting the track...",
        [path, paths,
         cuts = std::vector<std::int64_t>(frames.begin(), frames.end())](const auto& progress) {
            return kavoth::trackedit::SplitTrackAt(path, cuts, paths, progress);
        },
        std::move(tags),
        [this, row, path, names, counter](bool split, const QStringList& tagFailures) {
            if (!split) {
                // The names were not used: the counter goes back.
                FController.SetTrackCounter(counter);
                CommitTrackStart();
                SetRow(row);
                ShowSelectedTrack();
                return;
            }
            RecorderController::ForgetPeakCache(path);
            FController.InsertPartRows(row, names);
            ReportTagFailures(tagFailures);
            SetRow(row);
            ShowSelectedTrack();
        });
}

// ---- A run of tracks ---------------------------------------------------------

// As StillEditable, for the run of rows from `first` on: the same run is
// still selected and its rows still name the same files.
bool TFormAudioRecorderMain::StillEditableRun(int first, const QStringList& paths) const {
    if (!TrackEditAllowed() ||
        SelectedRun() != std::pair<int, int>(first, first + static_cast<int>(paths.size()) - 1)) {
        return false;
    }
    for (int i = 0; i < paths.size(); ++i) {
        if (TrackPath(first + i) != paths[i]) {
            return false;
        }
    }
    return true;
}

// Split into Tracks over several rows: the run is read as one recording, its
// longest pauses are found and shown on its waveform, and the run is cut
// there into as many tracks as the user says. One track joins the run.
void TFormAudioRecorderMain::SplitRunInto(int first, int last) {
    const int count = last - first + 1;
    QStringList paths;
    for (int row = first; row <= last; ++row) {
        const QString path = TrackPath(row);
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            FPlatform.MessageBox(
                this, MsgKind::Error,
                QString("\"%1\" is not in the output folder; the selected tracks were not split.")
                    .arg(Cell(1, row)),
                kavoth::mbOK);
            return;
        }
        paths << path;
    }
    const std::optional<int> tracks = FPlatform.Integer(
        this, "Split into Tracks",
        QString("How many tracks do the %1 selected tracks hold?").arg(count), count, 1, 99);
    if (!tracks || !StillEditableRun(first, paths)) {
        return;
    }
    const std::vector<QString> files(paths.begin(), paths.end());
    if (*tracks == 1) {
        if (FPlatform.MessageBox(
                this, MsgKind::Confirmation,
                QString("Join the %1 selected tracks into \"%2\"?").arg(count).arg(Cell(1, first)),
                kavoth::mbYes | kavoth::mbNo) == kavoth::mbYes &&
            StillEditableRun(first, paths)) {
            SplitRunAt(first, count, {});
        }
        return;
    }

    const auto search = std::make_shared<kavoth::trackedit::PauseSearch>();
    RunWithProgress(
        "Looking for the pauses...",
        [search, files,
         settings = CurrentSplitSettings()](const kavoth::trackedit::Progress& progress) {
            *search = kavoth::trackedit::FindPauses(files, settings, progress, true);
        },
        [this, search, first, count, paths, wanted = *tracks](const QString& failure) {
            // A Record asked for during the search goes first; the marks
            // are not offered then.
            if (FController.RecordQueued()) {
                return;
            }
            if (!failure.isEmpty() || !*search) {
                FPlatform.MessageBox(this, MsgKind::Error,
                                     failure.isEmpty() ? search->error : failure, kavoth::mbOK);
                return;
            }
            const std::vector<kavoth::engine::Pause> cuts = search->finder->BestCuts(wanted);
            if (static_cast<int>(cuts.size()) < wanted - 1) {
                FPlatform.MessageBox(
                    this, MsgKind::Information,
                    QString("Only %1 pauses were found in the %2 selected tracks, too few for %3 "
                            "tracks. A higher noise gate or a shorter time gate finds more.")
                        .arg(cuts.size())
                        .arg(count)
                        .arg(wanted),
                    kavoth::mbOK);
                return;
            }
            std::vector<qint64> frames;
            for (const auto& cut : cuts) {
                frames.push_back(cut.cutFrame);
            }
            // The run is shown as one recording, with the cut points, before
            // anything is written.
            if (!Waveform->isVisible()) {
                miShowWaveform->setChecked(true);
            }
            StopFindingMarks();
            Waveform->SetSummary(
                std::make_shared<const kavoth::engine::PeakSummary>(std::move(search->summary)));
            Waveform->SetPosition(TWaveformView::NoFrame);
            Waveform->SetUserMark(TWaveformView::NoFrame);
            Waveform->SetMarks(frames);
            if (FPlatform.MessageBox(this, MsgKind::Confirmation,
                                     QString("Split the %1 selected tracks into %2 tracks at the "
                                             "marked pauses?")
                                         .arg(count)
                                         .arg(wanted),
                                     kavoth::mbYes | kavoth::mbNo) != kavoth::mbYes ||
                !StillEditableRun(first, paths)) {
                return;
            }
            SplitRunAt(first, count, frames);
        });
}

// Cuts the `count` tracks from row `first` on, joined, at `frames` of the
// run: the first parts keep the rows and names of the run's tracks, further
// parts get new rows named by the counter, and rows left over go.
void TFormAudioRecorderMain::SplitRunAt(int first, int count, const std::vector<qint64>& frames) {
    std::vector<QString> run;
    for (int row = first; row < first + count; ++row) {
        run.push_back(TrackPath(row));
    }
    const QString folder = QFileInfo(run.front()).path();
    const int parts = static_cast<int>(frames.size()) + 1;
    QStringList names;
    std::vector<QString> newPaths;
    const std::int32_t counter = FController.TrackCounter();
    for (int i = count; i < parts; ++i) {
        const QString name =
            FController.NextPartName(kavoth::audio::TrackFileTypeOf(run.front().toStdString()));
        if (!RecorderController::IsPlainFileName(name) || names.contains(name) ||
            QFileInfo::exists(folder + "/" + name)) {
            FController.SetTrackCounter(counter);
            CommitTrackStart();
            FPlatform.MessageBox(
                this, MsgKind::Error,
                QString("The next track name \"%1\" is taken; the tracks were not split.")
                    .arg(name),
                kavoth::mbOK);
            return;
        }
        names << name;
        newPaths.push_back(folder + "/" + name);
    }
    // The first parts keep the run's files and names, the others are new.
    const int kept = std::min(parts, count);
    std::vector<FileTags> tags;
    for (int i = 0; i < kept; ++i) {
        tags.push_back(FileTagsFor(run[static_cast<std::size_t>(i)], Cell(1, first + i)));
    }
    for (std::size_t i = 0; i < newPaths.size(); ++i) {
        tags.push_back(FileTagsFor(newPaths[i], names[static_cast<qsizetype>(i)]));
    }
    RunTrackEdit(
        parts == 1 ? "Joining the tracks..." : "Splitting the tracks...",
        [run, newPaths,
         cuts = std::vector<std::int64_t>(frames.begin(), frames.end())](const auto& progress) {
            return kavoth::trackedit::SplitRunAt(run, cuts, newPaths, progress);
        },
        std::move(tags),
        [this, first, count, kept, run, names, counter](bool split,
                                                        const QStringList& tagFailures) {
            if (!split) {
                // The names were not used: the counter goes back.
                FController.SetTrackCounter(counter);
                CommitTrackStart();
                SetRow(first);
                ShowSelectedTrack();
                return;
            }
            for (const QString& path : run) {
                RecorderController::ForgetPeakCache(path);
            }
            for (int row = first + count - 1; row >= first + kept; --row) {
                FController.RemoveTrackRow(row);
            }
            for (int row = first; row < first + kept; ++row) {
                FController.MeasureTrack(row);
            }
            if (names.isEmpty()) {
                FController.RenumberRows();
            } else {
                FController.InsertPartRows(first + count - 1, names);
            }
            ReportTagFailures(tagFailures);
            SetRow(first);
            ShowSelectedTrack();
        });
}
