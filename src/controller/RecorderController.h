#pragma once
// What the recorder is doing, as one value, and which commands may run in
// it. Every command asks here before it runs; whatever starts or ends a
// recording, a playback, a wait for the input or an edit is told here, and
// the new state is announced through stateChanged for the window to show.
//
// A recording runs from Record until Stop or a failure: through its splits,
// an end the split rules found, and any wait for a lost input. A rename or a
// re-tagging of tracks may run under a playback or a recording, which go on
// meanwhile; each such pair is a state of its own, so that every command
// says what it does there. A Record that comes while the window is starting
// or an edit runs waits for their end as a queued command; Stop calls it off.
//
// It owns the recorder, the player and the monitoring input, made on the
// sound system it is given, the track list with its playlist and the output
// folder, and the recording session with the loop that drives it: the window connects to their
// events, hands it the recorder's buffers and stops with the sink that carries out what the session
// decides, and the events that start and end tracks move the state as they reach the session.
//
// Qt Core only. Threads: the UI thread only.

#include "audio/TrackRecorder.h"
#include "audio/WaveIn.h"
#include "audio/WavePlayer.h"
#include "base/JobRunner.h"
#include "controller/TrackList.h"
#include "controller/TrackSetup.h"
#include "engine/BufferAction.h"
#include "engine/RecordingLoop.h"
#include "engine/RecordingSession.h"
#include "engine/SampleLayout.h"
#include "engine/SplitSettings.h"
#include "engine/TrackSink.h"
#include "playlist/TM3uListBox.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class RecorderController : public QObject {
    Q_OBJECT
public:
    enum class State {
        StartingUp,            // the window's start-up sequence runs
        Idle,                  // nothing runs
        Playing,               // a track plays back
        Recording,             // a recording runs
        RecordingEnded,        // its last track ended by itself, no next one follows
        WaitingForInput,       // the recording's input went away; no track records
        Resuming,              // the input is back, the recording's next track is starting
        Editing,               // tracks are joined, split, renamed or tagged
        EditingWhilePlaying,   // a rename or re-tagging while a track plays
        EditingWhileRecording, // a rename or re-tagging while a recording runs
        EditingWhileWaiting,   // a rename or re-tagging while the recording waits for its input
    };
    Q_ENUM(State)

    // The commands that ask May(); Record and Stop have their own members.
    enum class Command {
        Play,          // play the current track (Play while playing first stops)
        Next,          // the next row; while a track plays, it plays
        Previous,      // the previous row; while a track plays, it plays
        PlayFrom,      // play the shown waveform from a place
        Rename,        // rename a track of the list
        Retag,         // write the source data into the listed tracks
        Clear,         // empty the track list and delete its files
        EditTracks,    // Join with Next, Split Here, Split into Tracks
        ShowTrack,     // show the current track's waveform and its marks
        ChangeDevices, // choose the input and output devices
        MonitorInput,  // open the live input for the meters again
        Resume,        // the lost input is back: go on with the recording
        ChangeOptions, // the options, the source data, the track names, the display
    };
    Q_ENUM(Command)

    // What the window does with a Record.
    enum class RecordStep {
        Start,    // start the recording, or the next track of the running one
        TryInput, // the recording waits for its input: try the input now
        Wait,     // queued until the start-up or the edit is over
        Refuse,   // a track plays
    };
    Q_ENUM(RecordStep)

    // The recorder, the player and the input open their devices on `sound`,
    // which outlives the controller.
    explicit RecorderController(kavoth::audio::SoundSystem& sound, QObject* parent = nullptr);
    ~RecorderController() override;

    // What new tracks are set up with; it outlives the controller, or is
    // replaced before it goes. None: no track starts.
    void SetTrackSetup(TrackSetup* setup) { FSetup = setup; }

    // The recorder of the tracks, the player of a track of the list, and the
    // input the meters show while nothing records.
    kavoth::audio::TrackRecorder& Recorder() { return FRecorder; }
    const kavoth::audio::TrackRecorder& Recorder() const { return FRecorder; }
    kavoth::audio::WavePlayer& Player() { return FPlayer; }
    const kavoth::audio::WavePlayer& Player() const { return FPlayer; }
    kavoth::audio::WaveIn& Input() { return FInput; }
    const kavoth::audio::WaveIn& Input() const { return FInput; }

    // ---- The track list ----
    // Its rows (the title row first), the current row and the selection.
    TrackList& Tracks() { return FTracks; }
    const TrackList& Tracks() const { return FTracks; }
    // The playlist of the tracks, entry i for the track of row i + 1 as far
    // as the list's tracks have entries.
    TM3uListBox& Playlist() { return FPlaylist; }
    const TM3uListBox& Playlist() const { return FPlaylist; }
    // The folder new tracks are recorded into.
    QString OutputFolder() const { return FOutputFolder; }
    void SetOutputFolder(const QString& folder) { FOutputFolder = folder; }
    // The folder the row's track was written to (recorded there, or cut
    // from a track there); it stays with the row when the output folder
    // changes. The output folder for a row that names none.
    QString TrackFolder(int row) const;
    // The row's track file: its folder and its "Track Name"; empty for the
    // title row and for a name that is no plain file name.
    QString TrackPath(int row) const;
    // The row whose track the recorder is writing now.
    bool IsRecordingRow(int row) const;
    // A name is taken by a file, folder or link in `folder`, or by another
    // row's track there.
    bool TrackNameTaken(const QString& folder, const QString& name, int row) const;
    // The row whose track file is `path`, 0 for none.
    int RowOf(const QString& path) const;
    // The loudness of the listed tracks taken as one programme, the album
    // of ReplayGain: measured only when every listed track whose file is
    // there was measured, so that an album gain never stands for part of it.
    kavoth::audio::AlbumLoudness ListLoudness() const;
    // The ReplayGain values for the row's track file: its own where it was
    // measured, and those of `album` (ListLoudness) where it is measured;
    // empty fields keep what the file has.
    kavoth::audio::ReplayGainTags ReplayGainOf(int row,
                                               const kavoth::audio::AlbumLoudness& album) const;
    // A name that stays a file of its folder: not empty, no folder part.
    static bool IsPlainFileName(const QString& name);
    // A track's waveform cache follows the track.
    static void ForgetPeakCache(const QString& trackPath);
    static void MovePeakCache(const QString& from, const QString& to);

    State state() const { return FState; }
    bool May(Command command) const;

    // Whether a Record (by hand, the timer's, a remote one, or the restart
    // after a split) may start a track now. Queues it where it has to wait.
    RecordStep Record();
    // The Record command carried out: asks Record(), then starts the next
    // track (StartNextTrack) or tries the lost input (Resume).
    void RecordCommand();
    // Whether Stop may run: a queued Record is called off, and so is a split
    // the rules asked for that has not completed. False while starting up,
    // when nothing runs that Stop could end.
    bool Stop();
    // What the Stop command stopped.
    enum class Stopped {
        Refused,   // the window is starting; nothing stopped
        Wait,      // the recording's wait for its input; its last track was closed already
        Recording, // the recorder, and the recording with it
        Playback,  // the track that played
        Nothing,   // nothing ran
    };
    // The Stop command carried out: Stop(), a Play waiting for the writer
    // called off, then the recorder or the player stops and the recording
    // is over. The recorder's input closes with it; the window opens the
    // monitoring input again.
    Stopped StopCommand();
    bool RecordQueued() const { return FQueuedRecord; }
    // True once for a queued Record, which is then no longer queued.
    bool TakeQueuedRecord();

    // A recording runs (in a track, between tracks, or waiting for its
    // input), whether or not an edit runs under it.
    bool RecordingRuns() const;
    // A track plays, whether or not an edit runs under it.
    bool PlaybackRuns() const;
    // The recording waits for its input, or is starting its next track after
    // the input came back.
    bool WaitingForInput() const;

    // What happened. Each answers whether it fits the state; one that does
    // not changes nothing.
    bool StartUpFinished();
    // A track has started recording: the first of a recording, the next one
    // after a split, or the first after the input came back.
    bool RecordingStarted();
    // The running track ended and no next one follows: the split rules found
    // the source's end, or the next track would not start. The window looks
    // idle and plays tracks; Stop or Record end the recording.
    bool TrackEnded();
    // The recording is over: Stop, a failure of its running track, or the
    // window closing.
    bool RecordingStopped();
    bool InputLost();
    // Under an edit the recording stays waiting; the Record that the window
    // asks for next is queued for the end of the edit.
    bool InputBack();
    // The next track after the input came back did not start.
    bool ResumeFailed();
    bool PlayStarted();
    bool PlayStopped();

    // ---- Recording ----
    // The Start step of Record carried out: the output folder is made where
    // it is missing, the monitoring input closes (the meters show what is
    // recorded from now on), a split still pending is cancelled, for this
    // Record is the split, and the next track starts (StartTrack). A track
    // that cannot start is dropped silently; a recording whose next track
    // would not start has no track now (TrackEnded). True when it started.
    bool StartNextTrack();
    // The next track row and its file: the row after the current one (a new
    // row and playlist entry at the end of the list), numbered, in the
    // source data's folder (made) or the output folder, under the track
    // names' or the counter's name, moved on to the next free name where a
    // file or another row has it. Returns the file's path. Throws
    // std::runtime_error when the folder cannot be made or no name is free.
    QString PrepareNextTrackFile();
    // The lost input is back, or Record was asked while the recording waits
    // for it: the recording goes on in its next track, as the split rules
    // start one. A start that fails leaves no row, entry or number behind,
    // and the wait goes on.
    void Resume();
    // The file name for a track of the given name: made safe for the track
    // folder, with the extension of `type` unless it ends in it already.
    static QString TrackFileName(const QString& trackName, kavoth::audio::TrackFileType type);
    // ".wav" or ".flac".
    static QString TrackFileExtension(kavoth::audio::TrackFileType type);
    // The running track's held sound and quiet-cut lead, as it took them
    // when it started; before the first one, as the settings give them.
    kavoth::settings::TrackEdgeOptions TrackEdges() const { return FEdges; }
    void SetTrackEdges(const kavoth::settings::TrackEdgeOptions& edges) { FEdges = edges; }
    // The recording format, as the options set it and each track takes it.
    void SetFormat(const kavoth::audio::WaveFormat& format);
    // Bytes a second of the recording format.
    std::int32_t BytesPerSecond() const { return FBytesPerSecond; }

    // The counters' tick: the running track's recorded time (with
    // hundredths) and size in kB, written into the current row's "Time" and
    // "Size (kB)" cells, and whether the record light is on. nullopt, and
    // nothing written, while no track records or before its first sound.
    struct Counters {
        bool ledOn = false;
        QString time;
        QString size;
    };
    std::optional<Counters> TickCounters();

    // ---- Edits ----
    // Runs `work` as a job off the UI thread once the writer has closed the
    // tracks that ended (a track that has just ended may still be on its way
    // to a slow disk). The controller edits from here until `done` has run
    // on the UI thread, told why the work failed (empty when it did not); a
    // Record asked for meanwhile starts after that. `started` runs when the
    // job starts, `progress` with the fraction it has done. Nothing waits.
    void RunEdit(std::function<void(const kavoth::JobControl&)> work,
                 std::function<void(const QString& failure)> done,
                 std::function<void()> started = {}, std::function<void(double)> progress = {});

    // What an edit makes of the list. The row's "Time" and "Size (kB)" as
    // its file has them now; the cells keep what they showed where it cannot
    // be read.
    void MeasureTrack(int row);
    // Every track row numbered by its place.
    void RenumberRows();
    // A new track for a part of a split: the counter moves on and names it by
    // the track names, as a recorded track would be named, with the extension
    // of `type` (a part keeps its track's format); the name is kept and
    // stored at once.
    QString NextPartName(kavoth::audio::TrackFileType type);
    // Rows for the new parts after `row`, in its folder, with their playlist
    // entries where the row's own track has one; measured and numbered.
    void InsertPartRows(int row, const QStringList& names);
    // The row goes, and its playlist entry with it.
    void RemoveTrackRow(int row);

    // ---- Remote control ----
    // The switches of the auto-split panel that remote messages set.
    enum class AutoSwitch { AutoStart, AutoTrack };
    Q_ENUM(AutoSwitch)
    // Message 3100 to 3900: Record, Stop, Play, Next and Previous run here;
    // Auto Start and Auto Track on and off are asked of the window through
    // autoSwitchAsked. Any other number does nothing.
    void RemoteMessage(std::uint32_t message);

    // ---- Playback ----
    // The Play command: the current row's track plays, from the player's
    // position. A playback that runs stops first, and the current row's
    // track plays. Nothing happens while a track records, on the title
    // row, or for a file that is not there. A track the writer still holds
    // plays once it is written, if its row is still the current one and
    // nothing else was asked meanwhile. A failed start is told through
    // playbackFailed.
    void Play();
    // The Next and Previous commands: the next or previous track row, round
    // the list; while a track plays, that one plays.
    void Next();
    void Previous();
    // A Play waits for the writer to close its track.
    bool PlayWaitsForWriter() const { return !FPlayWhenWritten.isEmpty(); }
    bool EditStarted();
    bool EditFinished();

    // ---- The recording session ----
    // The counter that names new tracks, across program runs.
    std::int32_t TrackCounter() const { return FSession.TrackCounter(); }
    void SetTrackCounter(std::int32_t counter) { FSession.SetTrackCounter(counter); }
    // The counter as the settings store it; the one held now stands where
    // none is stored.
    void LoadTrackCounter();
    // Into the settings: with the others, and once a track's name is settled,
    // before its file is created.
    void StoreTrackCounter() const;
    // The size in kB `track` had when it ended (see RecordingSession).
    std::optional<std::int64_t> EndSizeKb(kavoth::engine::TrackId track) const {
        return FSession.EndSizeKb(track);
    }
    const kavoth::engine::RecordingSession& Session() const { return FSession; }

    // A Record that starts (RecordStep::Start): the counter moves on to the
    // track to start, and a split that is still pending is cancelled, for
    // this Record is the split. Returns the new counter.
    std::int32_t NextTrack();
    // The sound held for a track that waits for sound (see
    // RecordingSession::SetPreRoll); set when a track starts.
    void SetPreRoll(int ms, const kavoth::engine::SampleLayout& layout, int sampleRate);
    // The track the counter names records now, after `previous` in the list:
    // the recording runs in it (RecordingStarted). Returns its id.
    kavoth::engine::TrackId TrackStarted(std::int32_t bytesPerSecond,
                                         std::optional<kavoth::engine::TrackId> previous);
    // One buffer of the running track, carried out through `sink`. A track
    // that the sink closes at once ends here as at the recorder's stop.
    kavoth::engine::BufferAction Feed(kavoth::engine::TrackSink& sink, std::uint8_t* data,
                                      int bytes, const kavoth::engine::SampleLayout& layout,
                                      const kavoth::engine::SplitSettings& settings);
    // The recorder has stopped, whatever stopped it: a split the rules asked
    // for starts the next track through `sink`; otherwise the running track
    // has ended (TrackEnded). True when the next track was started.
    bool RecorderStopped(kavoth::engine::TrackSink& sink);
    // A track's file failed: one that had ended already, and the recording
    // goes on; or the running one, and the recording is over with it
    // (RecordingStopped).
    kavoth::engine::FailedTrack TrackFailed();
    // The Clear command: the listed tracks recorded into the output folder
    // are deleted there, the list keeps its title row only, the playlist is
    // emptied and the counter starts again at 1. False, and nothing changes,
    // where Clear may not run.
    bool ClearTrackList();
    // Tracks of the list were joined or split: their end sizes are forgotten.
    void TrackListEdited() { FSession.TrackListEdited(); }

signals:
    void stateChanged(RecorderController::State state);
    // A track started recording: the first, or the next one of a recording.
    void trackStarted();
    // The Stop command stopped `what` (never Refused).
    void stopped(RecorderController::Stopped what);
    // A remote message asks for the panel's switch to be set.
    void autoSwitchAsked(RecorderController::AutoSwitch which, bool on);
    // A track started playing.
    void playbackStarted(const QString& path);
    // A track could not be played: why.
    void playbackFailed(const QString& message);

private:
    bool MoveTo(State state);
    // Starts the next track of the recording. Throws std::exception when it
    // cannot start.
    void StartTrack();
    void AdvanceTrackRow();
    // `name`, or the next free one: a name from the track names list gets
    // " (2)", " (3)" ..., a counter's name the next counter whose name is free.
    QString FreeTrackName(const QString& folder, const QString& name, bool listed, int row);
    void StopPlayback();
    // The current row moves `step` rows on, round the track rows.
    void MoveRow(int step);

    kavoth::audio::SoundSystem& FSound;
    TrackSetup* FSetup = nullptr;
    kavoth::audio::TrackRecorder FRecorder;
    kavoth::audio::WavePlayer FPlayer;
    kavoth::audio::WaveIn FInput;
    // The edits' jobs. A job owns what it touches; one still running when
    // the controller goes gets the runner's shutdown wait.
    kavoth::JobRunner FEdits;
    TrackList FTracks;
    TM3uListBox FPlaylist;
    QString FOutputFolder;
    kavoth::settings::TrackEdgeOptions FEdges;
    std::int32_t FBytesPerSecond = 176400;
    // Whether the running track's name came from the track names list.
    bool FTrackNameListed = false;
    // The track that plays once the writer has closed it.
    QString FPlayWhenWritten;
    State FState = State::StartingUp;
    bool FQueuedRecord = false;
    kavoth::engine::RecordingSession FSession;
    kavoth::engine::RecordingLoop FLoop{FSession};
};
