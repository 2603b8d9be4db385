#include "main/TFormAudioRecorderMain.h"

#include "settings/RegFile.h"

#include "controls/TBitmapSlider.h"
#include "controls/THelpBrowser.h"
#include "dialogs/TFormAboutKavoth.h"
#include "dialogs/TFormAudioFileInfo.h"
#include "dialogs/TFormAudioTimer.h"
#include "dialogs/TFormEdit.h"
#include "dialogs/TFormRecorderOptions.h"
#include "dialogs/TFormTrackNames.h"
#include "main/TTrackGrid.h"
#include "platform/Platform.h"
#include "playlist/TFileInfo.h"
#include "playlist/TM3uListBox.h"
#include "settings/RegFile.h"
#include "settings/SplitSettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <cmath>
#include <exception>

using kavoth::MsgKind;
using kavoth::audio::WaveFormat;
using kavoth::audio::WaveHeader;
using kavoth::settings::SplitSettingsStore;

// What a new track takes from the options, the track names and the source
// data.
class TFormAudioRecorderMain::WindowTrackSetup final : public TrackSetup {
public:
    explicit WindowTrackSetup(TFormAudioRecorderMain& window) : window_(window) {}

    kavoth::audio::WaveFormat Format() override {
        window_.ApplyRecordingFormat();
        return window_.FController.Recorder().format();
    }
    kavoth::audio::TrackFileType FileType() override {
        return window_.FormRecorderOptions->FileFormat();
    }
    kavoth::settings::TrackEdgeOptions Edges() override {
        return window_.FormRecorderOptions->TrackEdges();
    }
    QString SourceFolder() override { return window_.FormAudioFileInfo->Path(); }
    QString NameFor(const QString& counterText) override {
        return window_.FormTrackNames->TrackNameFor(counterText);
    }
    bool NextNameIsListed() override { return window_.FormTrackNames->NextNameIsListed(); }
    QString CounterName(const QString& counterText) override {
        return window_.FormTrackNames->CounterName(counterText);
    }
    TM3UData EntryFor(const QString& name) override {
        const TFormAudioFileInfo& info = *window_.FormAudioFileInfo;
        return TM3UData(info.Artist(), info.Album(), info.Path(), TFileInfo::ExtractName(name),
                        false, QString::number(info.Year()), QString(), QString(), info.Genre(),
                        name, false);
    }
    kavoth::audio::TrackTags TagsFor(const QString& name) override {
        return window_.TrackTagsFor(name);
    }
    void NameSettled() override { window_.CommitTrackStart(); }

private:
    TFormAudioRecorderMain& window_;
};

TFormAudioRecorderMain::TFormAudioRecorderMain(kavoth::audio::SoundSystem& sound,
                                               kavoth::Platform& platform, QWidget* parent)
    : QMainWindow(parent), FSound(sound), FPlatform(platform), FController(sound) {
    setObjectName("FormAudioRecorderMain");
    setWindowTitle("Kavoth Audio Recorder");
    setMinimumSize(545, 360);
    // "MS Sans Serif" 8 point where it is installed; a plain sans serif of
    // the same size elsewhere.
    QString family = "DejaVu Sans";
    const QStringList installed = QFontDatabase::families();
    for (const char* candidate :
         {"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans", "Nimbus Sans"}) {
        if (installed.contains(QString::fromLatin1(candidate), Qt::CaseInsensitive)) {
            family = candidate;
            break;
        }
    }
    // A style sheet font, so that it also wins over the desktop theme's
    // fonts for labels and menus.
    setStyleSheet(QString("QWidget { font-family: \"%1\"; font-size: 11px; } ").arg(family) +
                  "QMainWindow, #Panel1 { background-color: black; } "
                  "QWidget#PanelButtons QLabel, QWidget#PanelAutoTrack QLabel, QCheckBox "
                  "{ color: green; } "
                  "QStatusBar { background-color: #d4d0c8; } "
                  "QStatusBar QLabel { color: black; border: 1px inset #808080; padding: 0 2px; }");

    BuildMenus();
    BuildToolBar();
    BuildGrid();
    BuildBottomPanel();
    BuildStatusBar();
    NameControls();

    kavoth::audio::TrackRecorder* recorder = &FController.Recorder();
    connect(recorder, &kavoth::audio::TrackRecorder::bufferFilled, this,
            &TFormAudioRecorderMain::RecBufferFilled, Qt::DirectConnection);
    connect(recorder, &kavoth::audio::TrackRecorder::stopped, this,
            &TFormAudioRecorderMain::WaveRecorderStop);
    connect(recorder, &kavoth::audio::TrackRecorder::failed, this,
            &TFormAudioRecorderMain::WaveRecorderFailed);
    connect(recorder, &kavoth::audio::TrackRecorder::inputLost, this,
            &TFormAudioRecorderMain::WaveRecorderInputLost);
    connect(recorder, &kavoth::audio::TrackRecorder::tagsFailed, this,
            &TFormAudioRecorderMain::WaveRecorderTagsFailed);
    connect(recorder, &kavoth::audio::TrackRecorder::overflowed, this,
            &TFormAudioRecorderMain::WaveRecorderOverflowed);

    connect(&FController.Input(), &kavoth::audio::WaveIn::levelsPublished, this,
            [this] { FConnector.announce(&FController.Input().tap()); });
    FController.Player().setDeviceId(WaveOutDeviceId);

    Timer = new QTimer(this);
    Timer->setTimerType(Qt::PreciseTimer);
    Timer->setInterval(97);
    // Started with a track: until then its ticks would find nothing to count.
    connect(Timer, &QTimer::timeout, this, &TFormAudioRecorderMain::TimerTimer);
    // A sound server tells when devices come back, but a device that went
    // away without the server noticing (or a server that does not say) is
    // found by trying.
    FInputRetry = new QTimer(this);
    FInputRetry->setInterval(1000);
    connect(FInputRetry, &QTimer::timeout, this, &TFormAudioRecorderMain::ResumeAfterInputLoss);

    // The kept dialogs, in the order the window creates them.
    FormAboutKavoth =
        new TFormAboutKavoth(this, FPlatform, "Kavoth Audio Recorder", "Release 3.6.4", QString());
    FormEdit = new TFormEdit(this);
    FormRecorderOptions = new TFormRecorderOptions(
        this, FPlatform, OutputFolder(), SplitSettingsStore::kOptionsKey, MinSec->MaxValue(),
        MinSec->MinValue(), WhideGate->MaxValue(), WhideGate->MinValue(), NoiseGate->MaxValue(),
        NoiseGate->MinValue());
    FormRecorderOptions->LoadOptions(SplitSettingsStore::kOptionsKey);
    FormAudioTimer = new TFormAudioTimer(
        this, FPlatform, [this] { sbRecordClick(); }, [this] { sbStopClick(); },
        [this] { miGeneralOptions->trigger(); });
    FormAudioFileInfo = new TFormAudioFileInfo(this, FPlatform);
    FormTrackNames = new TFormTrackNames(this);
    FSourceData = std::make_unique<TM3UData>();

    ConnectSettingsCommands();
    ConnectPlaylistCommands();
    BuildTrackEditing();
    ProbeEncoderLibrary();
    ConnectDeviceCommands();
    // The editing commands and the sleep guard follow what the window does.
    FTrackSetup = std::make_unique<WindowTrackSetup>(*this);
    FController.SetTrackSetup(FTrackSetup.get());
    connect(&FController, &RecorderController::stateChanged, this,
            &TFormAudioRecorderMain::ShowState);
    connect(&FController, &RecorderController::trackStarted, this,
            &TFormAudioRecorderMain::ShowTrackStarted);
    connect(&FController, &RecorderController::stopped, this, &TFormAudioRecorderMain::ShowStopped);
    connect(&FController, &RecorderController::autoSwitchAsked, this,
            &TFormAudioRecorderMain::SetAutoSwitch);
    connect(&FController, &RecorderController::playbackFailed, this, [this](const QString& why) {
        FPlatform.MessageBox(this, MsgKind::Error, why, kavoth::mbOK);
    });

    FormCreate();
}

TFormAudioRecorderMain::~TFormAudioRecorderMain() {
    // No notice may be posted to a window that is going.
    FSound.setDevicesChanged({});
    // The controller's recorder, player and input end with the window's
    // members: none of their last events may reach a window that is going.
    FController.Recorder().disconnect(this);
    FController.Player().disconnect(this);
    FController.Input().disconnect(this);
    StopFindingMarks();
}

void TFormAudioRecorderMain::FormCreate() {
    WriteMaxMinSecDefault();
    WhideGateChange();
    MinSecChange();
    MaxMinChange();

    StartDirectory = QDir::currentPath();
    FSessionPlaylistPath = StartDirectory + "/kavothaudiorecorder.m3u";
    try {
        SetOutputFolder(StartDirectory);
        LoadSettings();
        FinishInterruptedEdits();
        ApplyRecordingFormat();
        StartMonitoring();
        SetRow(0);
        FController.Recorder().setFormat(WaveFormat{2, 16, 44100});
        resize(588, 360);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        FormResize();
        LocateHelpFile();
        ShowRecordingState(false);
        ShowFormatText();
        lblUseFilters->hide();
        FirstRunCheck();
    } catch (const std::exception& e) {
        // A failing start-up step ends the sequence there; the window still
        // opens and the user learns why.
        FPlatform.MessageBox(this, MsgKind::Error, QString::fromStdString(e.what()), kavoth::mbOK);
    }
    FinishStartUp();
}

// A Join or Split that a crash or a power cut stopped half-way left its
// journal beside the settings: its new tracks are named in if they were all
// written, else the tracks go back to what they were. Every take is then
// whole under a visible name before the list is used. From here on every
// edit keeps a journal there.
void TFormAudioRecorderMain::FinishInterruptedEdits() {
    const QString journals =
        QFileInfo(kavoth::settings::RegFile::userPath()).absolutePath() + "/edits";
    // Recovery comes before SetJournalFolder, so it works on what earlier runs left there before
    // this run writes journals of its own.
    const kavoth::trackedit::Recovery recovery =
        kavoth::trackedit::RecoverInterruptedEdits(journals);
    kavoth::trackedit::SetJournalFolder(journals);
    if (!recovery.done.isEmpty()) {
        FPlatform.MessageBox(this, MsgKind::Information,
                             "Track edits that were cut short when the program last ended "
                             "have been put right:\n" +
                                 recovery.done.join('\n'),
                             kavoth::mbOK);
    }
    if (!recovery.problems.isEmpty()) {
        FPlatform.MessageBox(this, MsgKind::Warning,
                             "Track edits that were cut short when the program last ended "
                             "could not be put right yet; they are tried again at the next "
                             "start:\n" +
                                 recovery.problems.join('\n'),
                             kavoth::mbOK);
    }
}

void TFormAudioRecorderMain::FinishStartUp() {
    FController.StartUpFinished();
    // From the event loop, once the window is up: a schedule whose start has
    // passed records at once, and the warning that it may not fit follows.
    if (FController.RecordQueued()) {
        QTimer::singleShot(0, this, [this] {
            if (FController.TakeQueuedRecord()) {
                sbRecordClick();
            }
        });
    }
    if (FScheduleWarningAfterStartUp) {
        QTimer::singleShot(0, this, [this] {
            FScheduleWarningAfterStartUp = false;
            if (FormAudioTimer->ScheduleRunning()) {
                WarnIfScheduleWillNotFit();
            }
        });
    }
}

// ---- Shared properties ----------------------------------------------------

void TFormAudioRecorderMain::SetOutputFolder(const QString& folder) {
    QString cleaned = TFileInfo::RemoveTrailingSlashes(folder);
    // The file system's root is a folder too, not the empty text.
    if (cleaned.isEmpty() && !folder.isEmpty()) {
        cleaned = "/";
    }
    FController.SetOutputFolder(cleaned);
    StatusPanel1->setText(cleaned);
    StatusPanel1->setToolTip(cleaned);
    FormRecorderOptions->SetDirectory(cleaned);
    FormAudioFileInfo->SetPath(cleaned);
    FSourceData->SetPath(cleaned);
    StatusPanel0->setText("Output Folder");
}

QString TFormAudioRecorderMain::FormatText() const {
    return QString("%1 Hz; %2 Bits")
               .arg(FormRecorderOptions->SampleRate())
               .arg(SampleBitsOf(FormRecorderOptions->Bits())) +
           (FormRecorderOptions->Mode() == TRecMode::Stereo ? "; Stereo" : "; Mono");
}

void TFormAudioRecorderMain::ApplyRecordingFormat() {
    const int rate = FormRecorderOptions->SampleRate();
    const bool stereo = FormRecorderOptions->Mode() == TRecMode::Stereo;
    FController.SetFormat(
        WaveFormat{stereo ? 2 : 1, SampleBitsOf(FormRecorderOptions->Bits()), rate});
    StatusPanel2->setText(FormatText());
}

void TFormAudioRecorderMain::ShowFormatText() {
    StatusPanel2->setText(FormatText());
}

void TFormAudioRecorderMain::ShowState() {
    using State = RecorderController::State;
    // The list is the user's while nothing runs in a track of it: a track
    // recording or playing, or a recording waiting for its input, has it to
    // itself.
    const State state = FController.state();
    Grid->setEnabled(state == State::StartingUp || state == State::Idle ||
                     state == State::RecordingEnded || state == State::Editing);
    UpdateTrackEditCommands();
    UpdateSleepGuard();
    ShowInputWait();
}

void TFormAudioRecorderMain::ShowRecordingState(bool recording) {
    // A null miJoinNext means the track editing commands are not built yet, so there is nothing of
    // theirs to update.
    if (miJoinNext != nullptr) {
        UpdateTrackEditCommands();
        ShowSelectedTrack();
    }
    // Disabling the menu's own action closes the whole submenu; the items listed below are
    // disabled one by one, so the rest of their menus stays usable.
    miMP3->menuAction()->setEnabled(!recording);
    miSession->menuAction()->setEnabled(!recording);
    for (QAction* item : {miAudioSourceData, miGeneralOptions, miInputDevice, miDisableTimeCounters,
                          miFilters, miFont, miTrackNames}) {
        item->setEnabled(!recording);
    }
    for (QWidget* w : {static_cast<QWidget*>(ledRecordOn), static_cast<QWidget*>(lblTimeCaption),
                       static_cast<QWidget*>(lblSizeCaption), static_cast<QWidget*>(lblTimeUnit),
                       static_cast<QWidget*>(lblSizeUnit), static_cast<QWidget*>(lblTime),
                       static_cast<QWidget*>(lblSize)}) {
        w->setVisible(recording);
    }
}

// ---- Resizing and closing -------------------------------------------------

void TFormAudioRecorderMain::FormResize() {
    if (FSizing) {
        return;
    }
    FSizing = true;
    Grid->setColumnWidth(0, 25);
    Grid->setColumnWidth(1, std::max(0, width() - 200));
    Grid->setColumnWidth(2, 75);
    Grid->setColumnWidth(3, 60);
    if (width() < 588 || height() < 348) {
        resize(std::max(width(), 588), std::max(height(), 348));
    }
    FSizing = false;
}

void TFormAudioRecorderMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TFormAudioRecorderMain::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        setMinimumHeight(360);
    }
    return QMainWindow::event(event);
}

void TFormAudioRecorderMain::miExitClick() {
    // Goes through closeEvent, so the menu item stops the recorder and saves the settings just as
    // the window's close button does.
    close();
}

void TFormAudioRecorderMain::StopRecorderForClose() {
    // Closing completes a running recording: its file is closed intact, and
    // neither a pending split nor a queued Record starts another.
    FController.Stop();
    FController.RecordingStopped();
    if (FController.Recorder().isRecording()) {
        FController.Recorder().stop();
    }
    FController.Player().stop();
    FController.Input().close();
}

void TFormAudioRecorderMain::StartMonitoring() {
    FConnector.setInput(&FController.Input().tap());
    try {
        FController.Input().start();
    } catch (const std::exception&) {
        // No input device: the meters stand still, recording reports its own
        // failures.
    }
}

void TFormAudioRecorderMain::closeEvent(QCloseEvent* event) {
    // Closing is never refused and asks no question, even while recording; the recorder is stopped
    // first, so the settings are saved with nothing running.
    StopRecorderForClose();
    SaveSettings();
    if (THelpBrowser* help = THelpBrowser::Existing()) {
        help->close();
    }
    event->accept();
}
