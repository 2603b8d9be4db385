// The session side of the main window: the track list, recording control,
// the counters, the remote-control commands and the auto-split panel's
// check-box and slider rules.

#include "main/TFormAudioRecorderMain.h"

#include "base/UiThread.h"
#include "controls/TBitmapSlider.h"
#include "dialogs/TFormAudioFileInfo.h"
#include "dialogs/TFormDevices.h"
#include "dialogs/TFormRecorderOptions.h"
#include "dialogs/TFormTrackNames.h"
#include "engine/RecordingCounters.h"
#include "platform/Platform.h"
#include "playlist/TFileInfo.h"
#include "playlist/TM3uListBox.h"
#include "settings/SplitSettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <cmath>
#include <exception>

using kavoth::MsgKind;
using kavoth::audio::WaveHeader;

namespace {

// A track name becomes a file name in the track folder and must never reach
// outside it: a folder separator (or a NUL) in it is replaced.
QString TrackFileNameFrom(QString name) {
    for (QChar& c : name) {
        if (c == '/' || c == QChar(0)) {
            c = '_';
        }
    }
    return name;
}

const QString kWaitingForInputMessage =
    "Waiting for the sound input to come back; the recording goes on in the next track. Stop "
    "ends it.";

} // namespace

// ---- Track list -------------------------------------------------------------

int TFormAudioRecorderMain::Row() const {
    return std::max(0, Grid->currentRow());
}

void TFormAudioRecorderMain::SetRow(int row) {
    Grid->setCurrentCell(row, std::max(0, Grid->currentColumn()));
}

int TFormAudioRecorderMain::RowCount() const {
    return Grid->rowCount();
}

QString TFormAudioRecorderMain::Cell(int col, int row) const {
    const QTableWidgetItem* item = Grid->item(row, col);
    return item ? item->text() : QString();
}

void TFormAudioRecorderMain::SetCell(int col, int row, const QString& text) {
    QTableWidgetItem* item = Grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        Grid->setItem(row, col, item);
    }
    item->setText(text);
}

void TFormAudioRecorderMain::AdvanceTrackRow() {
    const int row = Row();
    if (row == RowCount() - 1) {
        Grid->setRowCount(RowCount() + 1);
        const QString name = Cell(1, row);
        const TM3UData entry(FormAudioFileInfo->Artist(), FormAudioFileInfo->Album(),
                             FormAudioFileInfo->Path(), TFileInfo::ExtractName(name), false,
                             QString::number(FormAudioFileInfo->Year()), QString(), QString(),
                             FormAudioFileInfo->Genre(), name, false);
        lbM3U->Add(name, entry);
    }
    SetRow(row + 1);
}

QString TFormAudioRecorderMain::TrackFileExtension(kavoth::audio::TrackFileType type) {
    return QString::fromLatin1(kavoth::audio::TrackFileExtension(type));
}

QString TFormAudioRecorderMain::TrackFileName(const QString& trackName,
                                              kavoth::audio::TrackFileType type) {
    QString name = TrackFileNameFrom(trackName);
    const QString extension = TrackFileExtension(type);
    if (name.endsWith(extension, Qt::CaseSensitive)) {
        return name;
    }
    // A listed name written with the other format's extension ("Intro.wav"
    // while recording FLAC) names the file, so it trades its extension.
    const QString other = TrackFileExtension(type == kavoth::audio::TrackFileType::Flac
                                                 ? kavoth::audio::TrackFileType::Wav
                                                 : kavoth::audio::TrackFileType::Flac);
    if (name.endsWith(other, Qt::CaseSensitive) && name.size() > other.size()) {
        name.chop(other.size());
    }
    return name + extension;
}

QString TFormAudioRecorderMain::TrackFolder(int row) const {
    const QTableWidgetItem* item = Grid->item(row, 1);
    const QString folder = item ? item->data(Qt::UserRole).toString() : QString();
    return folder.isEmpty() ? OutputFolder() : folder;
}

void TFormAudioRecorderMain::SetTrackFolder(int row, const QString& folder) {
    if (Grid->item(row, 1) == nullptr) {
        SetCell(1, row, QString());
    }
    Grid->item(row, 1)->setData(Qt::UserRole, QDir::cleanPath(folder));
}

bool TFormAudioRecorderMain::IsRecordingRow(int row) const {
    return WaveRecorder->isRecording() && row >= 1 && row < RowCount() &&
           TrackPath(row) == WaveRecorder->fileName();
}

bool TFormAudioRecorderMain::TrackNameTaken(const QString& folder, const QString& name,
                                            int row) const {
    // A dangling link is a name taken too: a file created under it would go
    // wherever the link points.
    const QFileInfo file(folder + "/" + name);
    if (file.exists() || file.isSymLink()) {
        return true;
    }
    const QString cleaned = QDir::cleanPath(folder);
    for (int other = 1; other < RowCount(); ++other) {
        if (other != row && Cell(1, other) == name && TrackFolder(other) == cleaned) {
            return true;
        }
    }
    return false;
}

QString TFormAudioRecorderMain::FreeTrackName(const QString& folder, const QString& name,
                                              bool listed, int row) {
    // Far more than any folder holds; past it something else is wrong.
    constexpr int kMaxTries = 100000;
    if (!TrackNameTaken(folder, name, row)) {
        return name;
    }
    const kavoth::audio::TrackFileType type = FormRecorderOptions->FileFormat();
    if (listed) {
        // The user chose this name: it stays, numbered.
        const QString extension = TrackFileExtension(type);
        const QString base =
            name.endsWith(extension) ? name.left(name.size() - extension.size()) : name;
        for (int n = 2; n < kMaxTries; ++n) {
            const QString candidate = QString("%1 (%2)%3").arg(base).arg(n).arg(extension);
            if (!TrackNameTaken(folder, candidate, row)) {
                return candidate;
            }
        }
    } else {
        for (int n = 0; n < kMaxTries; ++n) {
            FSession.SetTrackCounter(kavoth::engine::NextTrackCounter(FSession.TrackCounter()));
            const QString candidate = TrackFileName(
                FormTrackNames->CounterName(QString::asprintf("%.3d", FSession.TrackCounter())),
                type);
            if (!TrackNameTaken(folder, candidate, row)) {
                return candidate;
            }
        }
    }
    throw std::runtime_error("No free name for a new track in " + folder.toStdString() + ".");
}

QString TFormAudioRecorderMain::PrepareNextTrackFile() {
    AdvanceTrackRow();
    const int row = Row();
    SetCell(0, row, QString::asprintf("%.2d", row));
    QString folder = FormAudioFileInfo->Path();
    if (!folder.isEmpty()) {
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error("The folder " + folder.toStdString() + " cannot be created.");
        }
    } else {
        folder = OutputFolder();
    }
    folder = QDir::cleanPath(folder);
    // A new track never takes the name of a file that is there already (a
    // take of an earlier session, a file another program wrote): the name
    // moves on to the next free one, and the row shows what was used.
    FTrackNameListed = FormTrackNames->NextNameIsListed();
    const QString name = FreeTrackName(folder,
                                       TrackFileName(FormTrackNames->TrackNameFor(QString::asprintf(
                                                         "%.3d", FSession.TrackCounter())),
                                                     FormRecorderOptions->FileFormat()),
                                       FTrackNameListed, row);
    SetCell(1, row, name);
    SetTrackFolder(row, folder);
    return folder + "/" + name;
}

void TFormAudioRecorderMain::miNewClick() {
    KAVOTH_UI_THREAD();
    if (RecordingActive || Playing || FEditing) {
        return;
    }
    if (FPlatform.MessageBox(this, MsgKind::Confirmation,
                             "Do you wan't to delete all the files in the Track List?",
                             kavoth::mbYes | kavoth::mbNo) != kavoth::mbYes) {
        return;
    }
    // The question ran its own event loop: a recording (the timer, a remote
    // Record) or an edit may have started meanwhile, writing into a listed
    // file. Nothing is deleted then.
    if (RecordingActive || Playing || FEditing) {
        return;
    }
    FSession.ClearTrackList();
    for (int row = 1; row < RowCount(); ++row) {
        // Only tracks of the output folder go, and only where they were
        // recorded: a file of the same name in a folder chosen since is
        // none of the list's.
        const QString path = TrackPath(row);
        if (!path.isEmpty() && TrackFolder(row) == QDir::cleanPath(OutputFolder())) {
            QFile::remove(path);
            ForgetPeakCache(path);
        }
    }
    Grid->setRowCount(1);
    lbM3U->Clear();
}

// ---- Recording control ------------------------------------------------------

void TFormAudioRecorderMain::sbRecordClick() {
    KAVOTH_UI_THREAD();
    if (FWaitingForInput && !FResuming) {
        // Waiting for the lost input: Record tries it now, as the retry does.
        ResumeAfterInputLoss();
        return;
    }
    if (FEditing) {
        // Tracks are being joined or split: the recording starts once that
        // is done.
        FRecordAfterEdit = true;
        return;
    }
    if (Playing) {
        return;
    }
    try {
        const QString folder = OutputFolder();
        if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
            throw std::runtime_error("The output folder cannot be created.");
        }
        Grid->setEnabled(false);
        // From now on the meters show what is recorded.
        WaveIn->close();
        Connector.setInput(&RecorderLevels);
        // Cancels a split that is still pending: this Record is the split.
        FSession.Record();
        StartRecordingTrack();
    } catch (const std::exception&) {
        // A track that cannot start is dropped silently; the idle look stays.
    }
}

void TFormAudioRecorderMain::StartRecordingTrack() {
    Timer->stop();
    ApplyRecordingFormat();
    {
        // Taken once per track: the held sound's room is sized here, never
        // while buffers arrive.
        const kavoth::settings::TrackEdgeOptions edges = FormRecorderOptions->TrackEdges();
        FPreRollMs = edges.preRollMs;
        FQuietCutLeadSec = edges.quietCutLeadSec;
        const kavoth::audio::WaveFormat format = WaveRecorder->format();
        FSession.SetPreRoll(FPreRollMs,
                            kavoth::engine::SampleLayout{format.channels, format.bitsPerSample},
                            format.sampleRate);
    }
    QString path = PrepareNextTrackFile();
    for (int attempt = 0;; ++attempt) {
        CommitTrackStart();
        // While a track records, the new name ends it (a manual split).
        WaveRecorder->setFileName(path);
        WaveRecorder->setTags(TrackTagsFor(Cell(1, Row())));
        try {
            WaveRecorder->start();
            break;
        } catch (const kavoth::audio::TrackFileExists&) {
            // Taken between the look and the create (another program): the
            // file there stays, the track takes the next free name.
            constexpr int kMaxAttempts = 100;
            if (attempt >= kMaxAttempts) {
                throw;
            }
            const int row = Row();
            SetCell(1, row, FreeTrackName(TrackFolder(row), Cell(1, row), FTrackNameListed, row));
            path = TrackPath(row);
        }
    }
    FSession.TrackStarted(Row(), BytesPerSecond);
    Grid->setEnabled(false);
    if (WaveRecorder->isRecording() && !miDisableTimeCounters->isChecked()) {
        Timer->start();
    }
    RecordingActive = true;
    EndInputWait();
    lblInputLost->hide();
    ShowRecordingState(true);
}

void TFormAudioRecorderMain::sbStopClick() {
    KAVOTH_UI_THREAD();
    // A Record waiting for a track edit is called off too.
    FRecordAfterEdit = false;
    FSession.Stop();
    if (FWaitingForInput) {
        // The last track is closed already; no new one starts.
        EndInputWait();
        Timer->stop();
        Grid->setEnabled(true);
        WaveRecorder->closeInput();
        StartMonitoring();
    } else if (WaveRecorder->isRecording()) {
        Timer->stop();
        Grid->setEnabled(true);
        WaveRecorder->stop();
        WaveRecorder->closeInput();
        StartMonitoring();
        Playing = false;
    } else if (WavePlayer->isPlaying()) {
        WavePlayer->stop();
        Grid->setEnabled(true);
        Playing = false;
    }
    RecordingActive = false;
    ShowRecordingState(false);
    lblMute->hide();
}

void TFormAudioRecorderMain::WaveRecorderStop() {
    KAVOTH_UI_THREAD();
    if (!FSession.RecorderStopped()) {
        return;
    }
    // A split the analysis asked for: the next track starts now.
    sbRecordClick();
    ShowRecordingState(true);
}

void TFormAudioRecorderMain::WaveRecorderFailed(const QString& message) {
    KAVOTH_UI_THREAD();
    if (FSession.TrackFailed() == kavoth::engine::FailedTrack::Ended) {
        // A track that had already ended failed on its way to the disk (the
        // writer lags behind a split); the running track goes on and keeps
        // its look, and Clear stays refused while it records.
        FPlatform.MessageBox(this, MsgKind::Error,
                             "A finished track could not be completed: " + message +
                                 "\nThe recording goes on in the next track.",
                             kavoth::mbOK);
        return;
    }
    // The lost input's track failing on its way to the disk ends the wait.
    EndInputWait();
    Timer->stop();
    Grid->setEnabled(true);
    RecordingActive = false;
    ShowRecordingState(false);
    lblMute->hide();
    FPlatform.MessageBox(this, MsgKind::Error,
                         "The recording was stopped: " + message +
                             "\nThe track file keeps everything recorded up to this moment.",
                         kavoth::mbOK);
}

void TFormAudioRecorderMain::WaveRecorderInputLost(const QString& message) {
    KAVOTH_UI_THREAD();
    // A split restarted at once may have found the device again and records
    // in the next track already.
    if (!RecordingActive || WaveRecorder->isRecording() || FWaitingForInput) {
        return;
    }
    // The recording is not over: it keeps its look, Stop stays the way out
    // and the timer's stop still ends it. Only the counters rest.
    FWaitingForInput = true;
    Timer->stop();
    lblMute->hide();
    Grid->setEnabled(false);
    ShowRecordingState(true);
    lblInputLost->setText("Waiting for the sound input");
    lblInputLost->setToolTip(message + " The recording goes on in the next track once it is back.");
    lblInputLost->show();
    sbOutputFolder->showMessage(kWaitingForInputMessage);
    FInputRetry->start();
    UpdateSleepGuard();
}

void TFormAudioRecorderMain::ResumeAfterInputLoss() {
    KAVOTH_UI_THREAD();
    if (!FWaitingForInput || FResuming || !FSound.inputPresent(WaveRecorder->deviceId())) {
        return;
    }
    FResuming = true;
    const int rows = RowCount();
    const int row = Row();
    const int entries = lbM3U->EntryCount();
    const std::int32_t counter = FSession.TrackCounter();
    // As the split rules restart the recorder: the next track, with its
    // counter, name and rules.
    sbRecordClick();
    ShowRecordingState(true);
    FResuming = false;
    if (WaveRecorder->isRecording()) {
        return;
    }
    // The device is listed but would not open (busy, or gone again): the
    // row and the number set up for the track go again, so that a wait of
    // many tries leaves no empty rows or gaps in the numbering, and the next
    // try sets them up afresh. The device opens before the track's file is
    // created, so no file was made under that name.
    FSession.SetTrackCounter(counter);
    if (RowCount() > rows) {
        Grid->setRowCount(rows);
        while (lbM3U->EntryCount() > entries) {
            lbM3U->Delete(lbM3U->EntryCount() - 1);
        }
    }
    SetRow(row);
}

void TFormAudioRecorderMain::EndInputWait() {
    if (!FWaitingForInput) {
        return;
    }
    FWaitingForInput = false;
    FInputRetry->stop();
    lblInputLost->hide();
    if (sbOutputFolder->currentMessage() == kWaitingForInputMessage) {
        sbOutputFolder->clearMessage();
    }
    UpdateSleepGuard();
}

void TFormAudioRecorderMain::SoundDevicesChanged() {
    KAVOTH_UI_THREAD();
    if (FDevicesDialog) {
        FDevicesDialog->DevicesChanged();
    }
    ResumeAfterInputLoss();
    // The meters' input closed itself when its device went away; once the
    // device is back they show it again, if nothing else uses the input.
    if (!FDevicesDialog && !RecordingActive && !Playing && !WaveRecorder->isRecording() &&
        Connector.input() == &WaveIn->tap() && !WaveIn->isOpen() &&
        FSound.inputPresent(WaveIn->deviceId())) {
        StartMonitoring();
    }
}

void TFormAudioRecorderMain::WaveRecorderOverflowed(quint64 lost) {
    KAVOTH_UI_THREAD();
    lblInputLost->setText(QString("Input lost: %1 buffers").arg(lost));
    lblInputLost->setToolTip("The computer could not keep up with the sound card; part of the "
                             "input is missing from the recording.");
    lblInputLost->show();
}

kavoth::engine::SplitSettings TFormAudioRecorderMain::CurrentSplitSettings() const {
    kavoth::engine::SplitSettings settings;
    settings.autoStart = cbAutoStart->isChecked();
    settings.autoTrack = cbAutoTrack->isChecked();
    settings.allowMute = cbAllowMute->isChecked();
    settings.allowMuteEnabled = cbAllowMute->isEnabled();
    settings.allowMaxRec = cbAllowMaxRec->isChecked();
    settings.disableTimeCounters = miDisableTimeCounters->isChecked();
    settings.noiseGate = NoiseGate->Position();
    settings.timeGate = WhideGate->Position();
    settings.minSec = MinSec->Position();
    settings.maxMin = MaxMin->Position();
    settings.volume = Volume->Position();
    settings.quietCut = cbQuietCut->isChecked();
    settings.quietCutLeadSec = FQuietCutLeadSec;
    return settings;
}

void TFormAudioRecorderMain::RecBufferFilled(WaveHeader* header) {
    using namespace kavoth::engine;
    const kavoth::audio::WaveFormat format = WaveRecorder->format();
    const SplitSettings settings = CurrentSplitSettings();
    const BufferAction action = FSession.ProcessBuffer(
        header->data, header->bytesRecorded, SampleLayout{format.channels, format.bitsPerSample},
        settings, WaveRecorder->recordedTimeMs());
    RecorderLevels.publish(kavoth::audio::LevelTap::peaksOf(
        header->data, static_cast<std::size_t>(header->bytesRecorded), format));
    Connector.announce(&RecorderLevels);
    if (!action.write) {
        header->bytesRecorded = 0;
    }
    // The sound the track waited through, ahead of its first buffer.
    for (std::size_t i = 0; i < action.preRoll.size(); ++i) {
        header->before[i] = {action.preRoll[i].data, action.preRoll[i].bytes};
    }
    if (action.timer == TimerAction::Enable) {
        if (!Timer->isActive()) {
            Timer->start();
        }
    } else if (action.timer == TimerAction::Disable) {
        Timer->stop();
    }
    lblMute->setVisible(action.muteLabel == MuteLabel::Show);
    if (action.track == TrackStep::Continue) {
        TickCountersWithBuffer();
    } else {
        // The stop completes once this buffer is written; a split then
        // starts the next track from the stop event.
        WaveRecorder->stop();
        if (action.showIdleLook) {
            ShowRecordingState(false);
            Grid->setEnabled(true);
        }
    }
}

// The recorded time moves only when a buffer arrives, so a tick between two
// buffers would show what the last one did. While buffers flow, the data
// event runs the tick in the wake-up its buffer brought, as often as the
// timer would, and puts the timer off again: a timer that never fires costs
// the window no wake-up of its own. It still ticks when the buffers stop
// coming.
void TFormAudioRecorderMain::TickCountersWithBuffer() {
    constexpr std::int64_t kTickStepMs = 90;
    if (!Timer->isActive()) {
        return;
    }
    const std::int64_t t = WaveRecorder->recordedTimeMs();
    if (FCounterShownMs >= 0 && t >= FCounterShownMs && t - FCounterShownMs < kTickStepMs) {
        return;
    }
    TimerTimer();
    Timer->start();
}

void TFormAudioRecorderMain::TimerTimer() {
    KAVOTH_UI_THREAD();
    try {
        const std::int64_t t = WaveRecorder->recordedTimeMs();
        FCounterShownMs = t;
        if (t == 0 || miDisableTimeCounters->isChecked() ||
            WaveRecorder->state() != (kavoth::audio::wsOpen | kavoth::audio::wsActive)) {
            return;
        }
        const auto counters = kavoth::engine::FormatRecordingCounters(t, BytesPerSecond);
        ledRecordOn->setVisible(counters.ledOn);
        const int row = Row();
        SetCell(2, row, QString::fromStdString(counters.timeText));
        // A FLAC track's size is what its file holds on the disk so far; the
        // size of a WAV track follows from its length.
        const bool flac = kavoth::audio::TrackFileTypeOf(WaveRecorder->fileName().toStdString()) ==
                          kavoth::audio::TrackFileType::Flac;
        SetCell(3, row,
                flac ? QString::number(WaveRecorder->fileBytes() / 1024)
                     : QString::fromStdString(counters.sizeText));
        lblTime->setText(Cell(2, row));
        lblSize->setText(Cell(3, row));
    } catch (const std::exception&) {
        // The next tick tries again.
    }
}

void TFormAudioRecorderMain::miDisableTimeCountersClick() {
    // The action toggles its own check mark; nothing else to do.
}

// ---- Playback navigation ----------------------------------------------------

void TFormAudioRecorderMain::sbPlayClick() {
    KAVOTH_UI_THREAD();
    if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
    if (Playing) {
        sbStopClick();
        Playing = false;
        sbPlayClick();
        return;
    }
    if (WaveRecorder->isRecording() || FWaitingForInput || FEditing || Row() <= 0) {
        return;
    }
    const QString path = TrackPath(Row());
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return;
    }
    try {
        // A track that has just been recorded may still be on its way to disk.
        WaveRecorder->waitUntilWritten();
        WavePlayer->setDeviceId(WaveOutDeviceId);
        WavePlayer->setFileName(path);
        WavePlayer->play();
        Grid->setEnabled(false);
        Playing = true;
    } catch (const std::exception& e) {
        FPlatform.MessageBox(this, MsgKind::Error, QString::fromStdString(e.what()), kavoth::mbOK);
    }
}

void TFormAudioRecorderMain::MoveRow(int step) {
    const int last = RowCount() - 1;
    int row = Row() + step;
    if (row > last) {
        row = 1;
    } else if (row < 1) {
        row = step < 0 ? last : 1;
    }
    SetRow(row);
}

void TFormAudioRecorderMain::sbNextClick() {
    KAVOTH_UI_THREAD();
    if (WaveRecorder->isRecording() || FWaitingForInput || RowCount() <= 1) {
        return;
    }
    if (WavePlayer->isPlaying()) {
        if (Row() == 0) {
            return;
        }
        WavePlayer->stop();
        MoveRow(1);
        sbPlayClick();
        return;
    }
    MoveRow(1);
}

void TFormAudioRecorderMain::sbPreviousClick() {
    KAVOTH_UI_THREAD();
    if (WaveRecorder->isRecording() || FWaitingForInput || RowCount() <= 1 || Row() == 0) {
        return;
    }
    if (WavePlayer->isPlaying()) {
        WavePlayer->stop();
        MoveRow(-1);
        sbPlayClick();
        return;
    }
    MoveRow(-1);
}

void TFormAudioRecorderMain::WavePlayerStop() {
    KAVOTH_UI_THREAD();
    Playing = false;
    Grid->setEnabled(true);
}

// ---- Remote control ---------------------------------------------------------

void TFormAudioRecorderMain::HandleRemoteMessage(std::uint32_t message) {
    KAVOTH_UI_THREAD();
    switch (message) {
    case 3100:
        sbRecordClick();
        break;
    case 3200:
        sbStopClick();
        break;
    case 3300:
        sbPlayClick();
        break;
    case 3400:
        sbNextClick();
        break;
    case 3500:
        sbPreviousClick();
        break;
    case 3600:
        cbAutoStart->setChecked(true);
        break;
    case 3700:
        cbAutoStart->setChecked(false);
        break;
    case 3800:
        cbAutoTrack->setChecked(true);
        break;
    case 3900:
        cbAutoTrack->setChecked(false);
        break;
    default:
        break;
    }
}

// ---- Auto-split panel -------------------------------------------------------

void TFormAudioRecorderMain::cbAutoTrackClick() {
    if (cbAutoStart->isChecked()) {
        cbAutoStart->setChecked(!cbAutoTrack->isChecked());
    }
    AllowMuteRule();
}

void TFormAudioRecorderMain::cbAutoStartClick() {
    if (cbAutoTrack->isChecked()) {
        cbAutoTrack->setChecked(!cbAutoStart->isChecked());
    }
    AllowMuteRule();
}

void TFormAudioRecorderMain::cbAllowMuteClick() {
    AllowMuteRule();
}

void TFormAudioRecorderMain::AllowMuteRule() {
    const bool enabled = !cbAutoStart->isChecked() && !cbAutoTrack->isChecked();
    cbAllowMute->setEnabled(enabled);
    cbAllowMute->setVisible(enabled);
    lblMute->setVisible(lblMute->isVisibleTo(PanelAutoTrack) && enabled);
    if (!enabled && cbAllowMute->isChecked()) {
        cbAllowMute->setChecked(false);
    }
}

void TFormAudioRecorderMain::WhideGateChange() {
    lblWhideGateStr->setText(QString::asprintf(
        "%3d ms", kavoth::settings::SplitSettingsStore::TimeGateMs(WhideGate->Position())));
}

void TFormAudioRecorderMain::MinSecChange() {
    lblMinSecStr->setText(QString::asprintf("%2d s", MinSec->Position()));
}

void TFormAudioRecorderMain::MaxMinChange() {
    const int s = MinSec->Position();
    const int sMax = MinSec->MaxValue();
    if (MaxMin->Position() <= s / 60) {
        if (s / 60 >= MaxMin->MaxValue()) {
            MaxMin->SetMaxValue(s / 61);
        }
        MaxMin->SetPosition(s / 60 + 1);
    }
    if (MaxMin->Position() <= sMax * 60) {
        MaxMin->SetMinValue(sMax / 60 + 1);
        if (MaxMin->MaxValue() <= MaxMin->MinValue()) {
            MaxMin->SetMinValue(MaxMin->MaxValue() + 10);
        }
        if (MaxMin->Position() > MaxMin->MaxValue()) {
            MaxMin->SetPosition(MaxMin->MaxValue());
        }
    }
    lblMaxMinStr->setText(QString::asprintf("%d min", MaxMin->Position()));
}

void TFormAudioRecorderMain::VolumeChange() {
    lblVolume->setText(QString::asprintf("%d %%", Volume->Position()));
}
