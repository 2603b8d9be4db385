// The session side of the main window: the track list, recording control,
// the counters, the remote-control commands and the auto-split panel's
// check-box and slider rules.

#include "main/TFormAudioRecorderMain.h"

#include "audio/RecorderTrackSink.h"
#include "base/UiThread.h"
#include "controls/TBitmapSlider.h"
#include "dialogs/TFormAudioFileInfo.h"
#include "dialogs/TFormDevices.h"
#include "dialogs/TFormRecorderOptions.h"
#include "dialogs/TFormTrackNames.h"
#include "main/TTrackGrid.h"
#include "platform/Platform.h"
#include "playlist/TFileInfo.h"
#include "playlist/TM3uListBox.h"
#include "settings/SplitSettingsStore.h"
#include "settings/SplitSliders.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QVariant>

#include <cmath>
#include <exception>

using kavoth::MsgKind;
using kavoth::audio::WaveHeader;

namespace {

const QString kWaitingForInputMessage =
    "Waiting for the sound input to come back; the recording goes on in the next track. Stop "
    "ends it.";

} // namespace

// ---- Track list -------------------------------------------------------------

void TFormAudioRecorderMain::miNewClick() {
    KAVOTH_UI_THREAD();
    if (!FController.May(RecorderController::Command::Clear)) {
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
    FController.ClearTrackList();
}

// ---- Recording control ------------------------------------------------------

void TFormAudioRecorderMain::sbRecordClick() {
    KAVOTH_UI_THREAD();
    FController.RecordCommand();
}

void TFormAudioRecorderMain::ShowTrackStarted() {
    // From now on the meters show what is recorded.
    FConnector.setInput(&FRecorderLevels);
    Timer->stop();
    if (FController.Recorder().isRecording() && !miDisableTimeCounters->isChecked()) {
        Timer->start();
    }
    lblInputLost->hide();
    ShowRecordingState(true);
}

void TFormAudioRecorderMain::sbStopClick() {
    KAVOTH_UI_THREAD();
    FController.StopCommand();
}

void TFormAudioRecorderMain::ShowStopped(RecorderController::Stopped what) {
    if (what == RecorderController::Stopped::Wait ||
        what == RecorderController::Stopped::Recording) {
        Timer->stop();
        StartMonitoring();
    }
    ShowRecordingState(false);
    lblMute->hide();
}

// The recorder as the loop's track sink; the window shows what the session
// says of each buffer, and a split restarts as Record does.
class TFormAudioRecorderMain::RecorderSink final : public kavoth::audio::RecorderTrackSink {
public:
    explicit RecorderSink(TFormAudioRecorderMain& window, WaveHeader* header = nullptr)
        : RecorderTrackSink(window.FController.Recorder(), header), window_(window) {}

    void Show(const kavoth::engine::BufferAction& action) override {
        using kavoth::engine::TimerAction;
        if (action.timer == TimerAction::Enable) {
            if (!window_.Timer->isActive()) {
                window_.Timer->start();
            }
        } else if (action.timer == TimerAction::Disable) {
            window_.Timer->stop();
        }
        window_.lblMute->setVisible(action.muteLabel == kavoth::engine::MuteLabel::Show);
        if (action.track == kavoth::engine::TrackStep::Continue) {
            window_.TickCountersWithBuffer();
        } else if (action.showIdleLook) {
            // The recorder stops once this buffer is written.
            window_.ShowRecordingState(false);
        }
    }
    void StartNextTrack() override {
        window_.sbRecordClick();
        window_.ShowRecordingState(true);
    }

private:
    TFormAudioRecorderMain& window_;
};

void TFormAudioRecorderMain::WaveRecorderStop() {
    KAVOTH_UI_THREAD();
    // A split the analysis asked for starts the next track now.
    RecorderSink sink(*this);
    FController.RecorderStopped(sink);
}

void TFormAudioRecorderMain::WaveRecorderFailed(const QString& message) {
    KAVOTH_UI_THREAD();
    if (FController.TrackFailed() == kavoth::engine::FailedTrack::Ended) {
        // A track that had already ended failed on its way to the disk (the
        // writer lags behind a split); the running track goes on and keeps
        // its look, and Clear stays refused while it records.
        FPlatform.MessageBox(this, MsgKind::Error,
                             "A finished track could not be completed: " + message +
                                 "\nThe recording goes on in the next track.",
                             kavoth::mbOK);
        return;
    }
    // The recording is over.
    Timer->stop();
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
    if (FController.Recorder().isRecording() || !FController.InputLost()) {
        return;
    }
    // The recording is not over: it keeps its look, Stop stays the way out
    // and the timer's stop still ends it. Only the counters rest.
    Timer->stop();
    lblMute->hide();
    ShowRecordingState(true);
    lblInputLost->setText("Waiting for the sound input");
    lblInputLost->setToolTip(message + " The recording goes on in the next track once it is back.");
    lblInputLost->show();
    sbOutputFolder->showMessage(kWaitingForInputMessage);
    FInputRetry->start();
}

void TFormAudioRecorderMain::ResumeAfterInputLoss() {
    KAVOTH_UI_THREAD();
    FController.Resume();
}

void TFormAudioRecorderMain::ShowInputWait() {
    // The lost input's track failing on its way to the disk ends the wait,
    // and so do Stop and the next track starting.
    if (FController.WaitingForInput() || !FInputRetry->isActive()) {
        return;
    }
    FInputRetry->stop();
    lblInputLost->hide();
    if (sbOutputFolder->currentMessage() == kWaitingForInputMessage) {
        sbOutputFolder->clearMessage();
    }
}

void TFormAudioRecorderMain::SoundDevicesChanged() {
    KAVOTH_UI_THREAD();
    if (FDevicesDialog) {
        FDevicesDialog->DevicesChanged();
    }
    ResumeAfterInputLoss();
    // The meters' input closed itself when its device went away; once the
    // device is back they show it again, if nothing else uses the input.
    if (!FDevicesDialog && FController.May(RecorderController::Command::MonitorInput) &&
        !FController.Recorder().isRecording() && FConnector.input() == &FController.Input().tap() &&
        !FController.Input().isOpen() && FSound.inputPresent(FController.Input().deviceId())) {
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
    settings.quietCutLeadSec = FController.TrackEdges().quietCutLeadSec;
    return settings;
}

void TFormAudioRecorderMain::RecBufferFilled(WaveHeader* header) {
    KAVOTH_UI_THREAD();
    const kavoth::audio::WaveFormat format = FController.Recorder().format();
    const int bytes = header->bytesRecorded;
    RecorderSink sink(*this, header);
    FController.Feed(sink, header->data, bytes,
                     kavoth::engine::SampleLayout{format.channels, format.bitsPerSample},
                     CurrentSplitSettings());
    FRecorderLevels.publish(
        kavoth::audio::LevelTap::peaksOf(header->data, static_cast<std::size_t>(bytes), format));
    FConnector.announce(&FRecorderLevels);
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
    const std::int64_t t = FController.Recorder().recordedTimeMs();
    if (FCounterShownMs >= 0 && t >= FCounterShownMs && t - FCounterShownMs < kTickStepMs) {
        return;
    }
    TimerTimer();
    Timer->start();
}

void TFormAudioRecorderMain::TimerTimer() {
    KAVOTH_UI_THREAD();
    FCounterShownMs = FController.Recorder().recordedTimeMs();
    if (miDisableTimeCounters->isChecked()) {
        return;
    }
    if (const auto counters = FController.TickCounters()) {
        ledRecordOn->setVisible(counters->ledOn);
        lblTime->setText(counters->time);
        lblSize->setText(counters->size);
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
    FController.Play();
}

void TFormAudioRecorderMain::sbNextClick() {
    KAVOTH_UI_THREAD();
    FController.Next();
}

void TFormAudioRecorderMain::sbPreviousClick() {
    KAVOTH_UI_THREAD();
    FController.Previous();
}

// ---- Remote control ---------------------------------------------------------

void TFormAudioRecorderMain::HandleRemoteMessage(std::uint32_t message) {
    KAVOTH_UI_THREAD();
    FController.RemoteMessage(message);
}

void TFormAudioRecorderMain::SetAutoSwitch(RecorderController::AutoSwitch which, bool on) {
    (which == RecorderController::AutoSwitch::AutoStart ? cbAutoStart : cbAutoTrack)
        ->setChecked(on);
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
    // Keeps the maximum track length above the minimum one; the value label
    // follows.
    kavoth::settings::SplitSliders sliders = Sliders();
    sliders.KeepMaxAboveMin();
    ShowSliders(sliders);
}

void TFormAudioRecorderMain::VolumeChange() {
    lblVolume->setText(QString::asprintf("%d %%", Volume->Position()));
}
