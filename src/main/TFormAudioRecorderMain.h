#pragma once
// The main window: the session (track list, recorder, counters), the menus,
// tool bar, transport buttons, auto-split panel and status bar, and the hub
// that every dialog talks back to.
//
// Threads: everything here runs on the UI thread, the recorder's events
// included. What reaches the window from outside (the transport buttons,
// the remote control, the timers' ticks, the sound devices' and the
// recorder's events) starts with KAVOTH_UI_THREAD().

#include "audio/Connector.h"
#include "audio/LevelTap.h"
#include "audio/TrackFileType.h"
#include "audio/TrackRecorder.h"
#include "audio/TrackTags.h"
#include "audio/WaveIn.h"
#include "audio/WavePlayer.h"
#include "base/JobRunner.h"
#include "controller/RecorderController.h"
#include "engine/SplitSettings.h"
#include "playlist/TM3UData.h"
#include "trackedit/TrackFileEdit.h"

#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QPushButton;
class TBitmapSlider;
class TLevelMeter;
class TFormAboutKavoth;
class TFormAudioFileInfo;
class TFormAudioTimer;
class TFormDevices;
class TFormEdit;
class TFormRecorderOptions;
class TFormTrackNames;
class TTrackGrid;
class TWaveformView;

namespace kavoth {
class Platform;
class SleepInhibitor;
} // namespace kavoth
namespace kavoth::settings {
struct SplitPanel;
struct SplitPositions;
class SplitSliders;
class StoredSplitSettings;
} // namespace kavoth::settings

class TFormAudioRecorderMain : public QMainWindow {
    Q_OBJECT
public:
    TFormAudioRecorderMain(kavoth::audio::SoundSystem& sound, kavoth::Platform& platform,
                           QWidget* parent = nullptr);
    ~TFormAudioRecorderMain() override;

    // Shared properties and operations.
    QString OutputFolder() const { return FController.OutputFolder(); }
    void SetOutputFolder(const QString& folder);
    void ApplyRecordingFormat();
    QString FormatText() const;
    void SaveSettings();

    // Track list.
    QString PrepareNextTrackFile() { return FController.PrepareNextTrackFile(); }
    // The controller's track list (see TrackList and RecorderController).
    int Row() const { return FController.Tracks().Row(); }
    void SetRow(int row) { FController.Tracks().SetRow(row); }
    int RowCount() const { return FController.Tracks().RowCount(); }
    QString Cell(int col, int row) const { return FController.Tracks().Cell(col, row); }
    void SetCell(int col, int row, const QString& text) {
        FController.Tracks().SetCell(col, row, text);
    }
    QString TrackFolder(int row) const { return FController.TrackFolder(row); }
    QString TrackPath(int row) const { return FController.TrackPath(row); }
    bool IsRecordingRow(int row) const { return FController.IsRecordingRow(row); }
    // The run selected in the list (with Shift and the arrow keys or a
    // Shift+click).
    std::pair<int, int> SelectedRun() const { return FController.Tracks().SelectedRun(); }

    // The auto-split settings as the panel shows them now.
    kavoth::engine::SplitSettings CurrentSplitSettings() const;

    // Remote control: runs the command of message 3100 to 3900.
    void HandleRemoteMessage(std::uint32_t message);

    // Command handlers.
    void sbRecordClick();
    void sbStopClick();
    void sbPlayClick();
    void sbNextClick();
    void sbPreviousClick();
    void miNewClick();
    void miExitClick();
    void TimerTimer();
    void MaxMinChange();

    // What the window is doing (recording, playing, editing, waiting for the
    // input), which commands may run now, the recorder, the player and the
    // monitoring input, and the recording session with its track counter.
    // Tests also drive it to put the window into a state.
    RecorderController& Controller() { return FController; }
    const RecorderController& Controller() const { return FController; }

    // The recording format's bytes per second, by which the counters count.
    std::int32_t BytesPerSecond() const { return FController.BytesPerSecond(); }
    // The playlist file the session's track list is written to.
    QString SessionPlaylistPath() const { return FSessionPlaylistPath; }
    void SetSessionPlaylistPath(const QString& path) { FSessionPlaylistPath = path; }
    // What the level meters show now: the monitoring input's tap or the
    // recorder's levels.
    const kavoth::audio::LevelTap* MeterInput() const { return FConnector.input(); }
    const kavoth::audio::LevelTap& RecorderLevels() const { return FRecorderLevels; }
    // The output device's number, -1 the default device.
    int OutputDeviceId() const { return WaveOutDeviceId; }
    void SetOutputDeviceId(int id) {
        WaveOutDeviceId = id;
        FController.Player().setDeviceId(id);
    }
    // The counters' tick, running while a track records.
    QTimer* CounterTimer() const { return Timer; }

    // The source-data entry.
    const TM3UData& SourceData() const { return *FSourceData; }

    // ---- Settings, presets, general options, help and first run ----
    // (TFormAudioRecorderMainSettings.cpp)
    void ApplyOptionRanges();
    kavoth::settings::SplitPanel Panel() const;
    void pbAutoRackNameClick();
    void miIndexClick();
    void miFAQClick();
    // F1 in the window or on one of its menus: the help start page.
    void HelpRequest();
    QString HomePageUrl() const { return FHomePageUrl; }
    QString SupportUrl() const { return FSupportUrl; }
    // The built-in address, replaced by the machine-wide value `name` under
    // "SOFTWARE\Kavoth\InternetLinks" when it exists.
    static QString ReadInternetLink(const QString& name, const QString& builtIn);
    // The window's help location (a folder with "index.html") and context.
    QString HelpFile() const { return FHelpFile; }
    int HelpContext() const { return FHelpContext; }

    // ---- Track names, renaming, source data, export and MP3 hand-off ----
    // (TFormAudioRecorderMainPlaylist.cpp)
    void ExportPlaylist();
    void HandOffToEncoder();
    void UpdatePlaylistPaths();
    QString FindEncoderProgram();
    void RunAndWait(const QString& program);

    // ---- Tags in the track files ----
    // (TFormAudioRecorderMainTags.cpp)
    // A track file and the tags it is to take.
    struct FileTags {
        QString path;
        kavoth::audio::TrackTags tags;
    };

    // ---- Timer, devices, font and colour, about box ----
    // (TFormAudioRecorderMainDevices.cpp)
    void miInputDeviceClick();
    void miFontClick();
    void miAboutClick();
    // Restyles the track list, the auto track name box, the read-outs, the
    // panels and the meters, and hands the look to the dialogs that show
    // data fields. The two-argument form keeps the current text colour.
    void ApplyDisplayFont(const QFont& font, const QColor& background);
    void ApplyDisplayFont(const QFont& font, const QColor& textColour, const QColor& background);
    void SetDisplayBackground(const QColor& colour);
    void SetDisplayTextColour(const QColor& colour);
    QFont DisplayFont() const { return FDisplayFont; }
    QColor DisplayTextColour() const { return FDisplayText; }
    QColor DisplayBackground() const { return FDisplayBackground; }
    // The machine stays awake while a recording runs or the timer is armed.
    kavoth::SleepInhibitor* SleepGuard() const { return FSleepInhibitor; }
    // What tells the free bytes of a folder; replaceable so tests can run
    // out of space.
    void SetFreeBytesOf(std::function<qint64(const QString&)> freeBytesOf) {
        FreeBytesOf = std::move(freeBytesOf);
    }

private:
    // What only the window itself calls: its handlers, its helpers and
    // what it shows.
    void ShowFormatText();
    void ShowRecordingState(bool recording);
    // What the controller's state allows: the track list, the edit commands
    // and the machine kept awake.
    void ShowState();
    void LoadSettings();
    // Called once a track's name and file path are settled and before its
    // file is created: stores what named it and tells the source data that a
    // track uses their path.
    void CommitTrackStart();
    void SetTrackFolder(int row, const QString& folder) {
        FController.Tracks().SetFolder(row, folder);
    }
    // Track editing: the waveform, Join with Next, Split Here, Split into
    // Tracks. Not while recording; a Record asked for meanwhile waits for the
    // edit.
    void miWaveformClick(bool shown);
    void miJoinNextClick();
    void miSplitHereClick();
    void miSplitIntoClick();
    void WaveformPlayFrom(qint64 frame);
    void ShowSelectedTrack();
    void miDisableTimeCountersClick();
    void WaveRecorderStop();
    // The input device went away while recording: the track is closed, and
    // the recording waits for the device to come back, then goes on in the
    // next track by itself. Stop (or the timer's) ends the wait.
    void WaveRecorderInputLost(const QString& message);
    // Devices came or went, or the sound server's connection changed (on the
    // UI thread): an open Devices dialog lists them afresh, and a recording
    // that waits for its input goes on once it is back.
    void SoundDevicesChanged();
    void RecBufferFilled(kavoth::audio::WaveHeader* header);
    // Check box rules and slider labels of the auto-split panel.
    void cbAutoTrackClick();
    void cbAutoStartClick();
    void cbAllowMuteClick();
    void WhideGateChange();
    void MinSecChange();
    void VolumeChange();
    void TickCountersWithBuffer();
    // The four preset sliders' positions; the switches and the volume.
    kavoth::settings::SplitPositions SliderPositions() const;
    void SaveSplitPreset(const QString& keyPath);
    void LoadSplitPreset(const QString& keyPath);
    void cbAutoTrackNameChange();
    void miGeneralOptionsClick();
    void miDestinationClick();
    void sbBrowserClick();
    void sbEmailClick();
    void LocateHelpFile();
    // Start-up step 2: "MaxMinSec" is written once.
    void WriteMaxMinSecDefault();
    // Start-up step 13: the first-run questions unless "Installed" exists.
    void FirstRunCheck();
    void FirstRunSetup();
    // Opens a web address or a document with the desktop's handler; errors
    // are shown.
    void OpenDocument(const QString& target);
    void EditCurrentTrackName();
    void Rename1Click();
    void GridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {});
    void miTrackNamesClick();
    void miAudioSourceDataClick();
    void ExporttoM3UList1Click();
    void miMP3EncoderClick();
    void ProbeEncoderLibrary();
    // The source data as the tags of the track named `trackName` (a "Track
    // Name" cell); its title is the name without the extension.
    kavoth::audio::TrackTags TrackTagsFor(const QString& trackName) const;
    static QString TrackTitle(const QString& trackName);
    // The tags of the track file at `path`, whose "Track Name" is `name`.
    FileTags FileTagsFor(const QString& path, const QString& name) const;
    // The tags of the rows first..last, for their files where the rows'
    // tracks are; never for the track being recorded.
    std::vector<FileTags> FileTagsOfRows(int first, int last) const;
    // Writes the tags into those of the files that are there; answers the
    // failures. Touches no widget: any thread.
    static QStringList WriteFileTags(const std::vector<FileTags>& jobs,
                                     const kavoth::trackedit::Progress& progress = {});
    // The source data changed: every listed track takes them, off the UI
    // thread and once the writer has closed the tracks that ended; the track
    // being recorded takes them when it is closed.
    void RetagAllTracks();
    void ReportTagFailures(const QStringList& failures);
    void WaveRecorderTagsFailed(const QString& message);
    void miTimerClick();
    // Bold, italic, underline and strike-out of `style`.
    void SetDisplayTextStyle(const QFont& style);
    void SetDisplayTypeface(const QString& name);
    void SetDisplayTextSize(int pointSize);
    // Helpers of the commands above.
    void TimerScheduleChanged(bool running);
    // The sound server's names of the chosen devices, as stored in
    // "InputName" and "OutputName"; empty where the sound system names no
    // devices. A stored device that is missing keeps its name here while
    // the default device stands in, so it is used again once it is back.
    QString InputDeviceKey() const { return FInputKey; }
    QString OutputDeviceKey() const { return FOutputKey; }
    void UpdateSleepGuard();
    void WarnIfScheduleWillNotFit();
    void RestyleDisplay();

protected:
    void closeEvent(QCloseEvent* event) override;
    void BuildTrackEditing();
    void UpdateTrackEditCommands();
    bool TrackEditAllowed() const;
    bool StillEditable(int row, const QStringList& paths) const;
    void FindSuggestedMarks(const QString& path);
    void StopFindingMarks();
    // Runs `work` as a job behind a progress box once the writer has closed
    // the tracks that ended. The window edits from here until `done` has run
    // on the UI thread, told why the work failed (empty when it did not); a
    // Record asked for meanwhile starts after that.
    void RunWithProgress(const QString& caption,
                         std::function<void(const kavoth::trackedit::Progress&)> work,
                         std::function<void(const QString& failure)> done);
    // A join or split of track files as a job, then `tags` written into the
    // files it made; `done` follows with whether it was made and the tags'
    // failures. The window is editing until then.
    void RunTrackEdit(
        const QString& caption,
        std::function<kavoth::trackedit::EditResult(const kavoth::trackedit::Progress&)> edit,
        std::vector<FileTags> tags,
        std::function<void(bool made, const QStringList& tagFailures)> done);
    void SplitTrackAt(int row, const std::vector<qint64>& frames);
    // Split into Tracks over the selected run of rows first..last.
    void SplitRunInto(int first, int last);
    bool StillEditableRun(int first, const QStringList& paths) const;
    void SplitRunAt(int first, int count, const std::vector<qint64>& frames);
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Window state.
    QString StartDirectory;
    QString FSessionPlaylistPath;

    // The connector feeds the meters from the monitoring input or from the
    // recorder's tap.
    kavoth::audio::Connector FConnector;
    kavoth::audio::LevelTap FRecorderLevels;
    int WaveOutDeviceId = kavoth::audio::kDefaultDevice;
    QTimer* Timer = nullptr;
    // The recorded time the counters last showed: the data event runs their
    // tick itself once the time has moved on by a tick's worth.
    std::int64_t FCounterShownMs = -1;

    std::unique_ptr<TM3UData> FSourceData;

    QString FHelpFile;
    int FHelpContext = 3000;
    QString FHomePageUrl = ReadInternetLink("KV_HOMEPAGE", "https://www.example.com/kavoth/");
    QString FSupportUrl =
        ReadInternetLink("KV_SUPPORT_MAIL", "https://www.example.com/kavoth/support/");

    std::function<qint64(const QString&)> FreeBytesOf;

    kavoth::SleepInhibitor* FSleepInhibitor = nullptr;
    QFont FDisplayFont;
    QColor FDisplayText{0x00, 0xFF, 0x00};
    QColor FDisplayBackground{Qt::black};
    int FDisplaySize = 0;

    // The controls. Each one's object name is its field's name, by which
    // tests and style sheets find it.

    // Menus and their items.
    QMenu* miSession = nullptr;
    QMenu* miInput = nullptr;
    QMenu* miMP3 = nullptr;
    QMenu* miOptions = nullptr;
    QMenu* miHelp = nullptr;
    QAction* miNew = nullptr;
    QAction* miDestination = nullptr;
    QAction* miEmptyFolder = nullptr;
    QAction* ExporttoM3UList1 = nullptr;
    QAction* miExit = nullptr;
    QAction* Split1 = nullptr;
    QAction* miPrevious = nullptr;
    QAction* miPlay = nullptr;
    QAction* miNext = nullptr;
    QAction* miRecord = nullptr;
    QAction* Rename1 = nullptr;
    QAction* miStop = nullptr;
    QAction* miMP3Encoder = nullptr;
    QAction* miAudioSourceData = nullptr;
    QAction* miInputDevice = nullptr;
    QAction* miDisableTimeCounters = nullptr;
    QAction* miFilters = nullptr;
    QAction* miFont = nullptr;
    QAction* miGeneralOptions = nullptr;
    QAction* miTimer = nullptr;
    QAction* miTrackNames = nullptr;
    QAction* miAbout = nullptr;
    QAction* miIndex = nullptr;
    QAction* miFAQ = nullptr;
    QAction* miShowWaveform = nullptr;
    QAction* miJoinNext = nullptr;
    QAction* miSplitHere = nullptr;
    QAction* miSplitInto = nullptr;

    // Tool bar.
    QToolBar* tbSpeedButtons = nullptr;
    QToolButton* sbNew = nullptr;
    QToolButton* sbFont = nullptr;
    QToolButton* sbBrowser = nullptr;
    QToolButton* sbEmail = nullptr;
    QToolButton* sbHelp = nullptr;

    // Track list and playlist.
    QWidget* PanelGrid = nullptr;
    TTrackGrid* Grid = nullptr;
    TWaveformView* Waveform = nullptr;
    QTimer* FPositionTimer = nullptr;
    // The window's work off the UI thread: the edits, the tags and the
    // suggested marks.
    kavoth::JobRunner FJobs;
    kavoth::Job FMarkFinder;
    bool FTagFailureShown = false;

    // Bottom panel: transport and counters.
    QWidget* Panel1 = nullptr;
    QWidget* PanelButtons = nullptr;
    QToolButton* sbPrevious = nullptr;
    QToolButton* sbPlay = nullptr;
    QToolButton* sbNext = nullptr;
    QToolButton* sbRecord = nullptr;
    QToolButton* sbStop = nullptr;
    QToolButton* sbEject = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* lblTimeCaption = nullptr;
    QLabel* lblSizeCaption = nullptr;
    QLabel* lblTimeUnit = nullptr;
    QLabel* lblSizeUnit = nullptr;
    QLabel* ledRecordOn = nullptr;
    QLabel* lblInputLost = nullptr;

    // Bottom panel: auto-split settings and meters.
    QWidget* PanelAutoTrack = nullptr;
    QWidget* PanelMeters = nullptr;
    TLevelMeter* levelLeft = nullptr;
    TLevelMeter* levelRight = nullptr;
    TBitmapSlider* NoiseGate = nullptr;
    TBitmapSlider* WhideGate = nullptr;
    TBitmapSlider* MinSec = nullptr;
    TBitmapSlider* MaxMin = nullptr;
    TBitmapSlider* Volume = nullptr;
    QLabel* lblWhideGateStr = nullptr;
    QLabel* lblMinSecStr = nullptr;
    QLabel* lblMaxMinStr = nullptr;
    QLabel* lblVolume = nullptr;
    QCheckBox* cbAllowMute = nullptr;
    QCheckBox* cbAutoTrack = nullptr;
    QCheckBox* cbAutoStart = nullptr;
    QCheckBox* cbAllowMaxRec = nullptr;
    QCheckBox* cbQuietCut = nullptr; // cut at a pause near the maximum length
    QLabel* lblMute = nullptr;
    QLabel* lblUseFilters = nullptr;
    QComboBox* cbAutoTrackName = nullptr;
    QPushButton* pbAutoRackName = nullptr;

    // Status bar panels: caption, output folder, recording format.
    QStatusBar* sbOutputFolder = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QLabel* StatusPanel2 = nullptr;

    // Kept dialogs.
    TFormAboutKavoth* FormAboutKavoth = nullptr;
    TFormEdit* FormEdit = nullptr;
    TFormRecorderOptions* FormRecorderOptions = nullptr;
    TFormAudioTimer* FormAudioTimer = nullptr;
    TFormAudioFileInfo* FormAudioFileInfo = nullptr;
    TFormTrackNames* FormTrackNames = nullptr;

    void BuildMenus();
    void BuildToolBar();
    void BuildGrid();
    void BuildBottomPanel();
    void BuildStatusBar();
    // The controls not named where they are built.
    void NameControls();
    void ConnectSettingsCommands();
    void ConnectPlaylistCommands();
    void ConnectDeviceCommands();
    void FormCreate();
    void FormResize();
    void AllowMuteRule();
    void WaveRecorderFailed(const QString& message);
    // Starts the next track when the lost input is back; a start that fails
    // leaves no row behind and the wait goes on.
    void ResumeAfterInputLoss();
    // The wait for the lost input is shown while the controller waits.
    void ShowInputWait();
    // A track started recording: the counters tick and the window shows the
    // recording.
    void ShowTrackStarted();
    // Stop stopped `what`: the counters rest, the meters show the input
    // again, and the window looks idle.
    void ShowStopped(RecorderController::Stopped what);
    // A remote message sets a switch of the auto-split panel.
    void SetAutoSwitch(RecorderController::AutoSwitch which, bool on);
    // The devices the settings name, found by the sound server's names.
    void FindStoredDevices();
    void WaveRecorderOverflowed(quint64 lost);
    void StopRecorderForClose();
    void StartMonitoring();

    kavoth::audio::SoundSystem& FSound;
    kavoth::Platform& FPlatform;
    QString FInputKey;
    QString FOutputKey;
    // The Devices dialog while it is open.
    QPointer<TFormDevices> FDevicesDialog;
    // While the recording waits for its lost input, it is tried again every
    // second and whenever devices change.
    QTimer* FInputRetry = nullptr;
    RecorderController FController;
    // The recorder as the controller's track sink, and what new tracks take
    // from the window (TFormAudioRecorderMainSession.cpp).
    class RecorderSink;
    class WindowTrackSetup;
    std::unique_ptr<WindowTrackSetup> FTrackSetup;
    bool FSizing = false;
    // Until the start-up sequence has finished (settings, the track list,
    // the first-run questions), the free-space warning waits, as the timer's
    // Record does in the controller; it runs from the event loop once it has.
    bool FScheduleWarningAfterStartUp = false;
    void FinishStartUp();
    void FinishInterruptedEdits();

    // The four preset sliders as values; shown from values without running
    // their handlers, the value labels following.
    kavoth::settings::SplitSliders Sliders() const;
    void ShowSliders(const kavoth::settings::SplitSliders& sliders);
    // The split settings taken from the store, on the auto-split panel.
    void ShowStoredSplitSettings(const kavoth::settings::StoredSplitSettings& stored);
    // The output folder and the format text from the general options.
    void ShowOutputOptions();
};
