#include "controller/RecorderController.h"

#include "audio/PeakFile.h"
#include "base/UiThread.h"
#include "settings/SplitSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

using State = RecorderController::State;
using Command = RecorderController::Command;
using RecordStep = RecorderController::RecordStep;

RecorderController::RecorderController(kavoth::audio::SoundSystem& sound, QObject* parent)
    : QObject(parent), FSound(sound), FRecorder(sound), FPlayer(sound), FInput(sound) {
    FRecorder.setBufferSize(8096);
    FRecorder.setDeviceId(kavoth::audio::kDefaultDevice);
    FPlayer.setDeviceId(kavoth::audio::kDefaultDevice);
    FInput.setDeviceId(kavoth::audio::kDefaultDevice);
    FTracks.SetRowCount(1);
    FTracks.SetCell(TrackList::NumberColumn, 0, "Nb");
    FTracks.SetCell(TrackList::NameColumn, 0, "Track Name");
    FTracks.SetCell(TrackList::TimeColumn, 0, "Time");
    FTracks.SetCell(TrackList::SizeColumn, 0, "Size (kB)");
    FTracks.SetRow(0);
    // A track that plays to its end, or whose device goes, has stopped.
    connect(&FPlayer, &kavoth::audio::WavePlayer::stopped, this, [this] { PlayStopped(); });
    // A track's loudness comes once its file is written.
    connect(&FRecorder, &kavoth::audio::TrackRecorder::trackMeasured, this,
            [this](const QString& path, const kavoth::audio::TrackLoudness& loudness) {
                if (const int row = RowOf(path); row > 0) {
                    FTracks.SetLoudness(row, loudness);
                }
            });
}

RecorderController::~RecorderController() = default;

// No default: a new command does not compile quietly into an answer nobody
// chose. The same holds for a new state in Record() and RecordingRuns().
bool RecorderController::May(Command command) const {
    KAVOTH_UI_THREAD();
    const State s = FState;
    switch (command) {
    case Command::Play:
        // A playback after the recording's end ends the recording.
        return s == State::Idle || s == State::RecordingEnded;
    case Command::Next:
    case Command::Previous:
        // Stepping through the list goes on under an edit as it did before
        // it; a running track has the list to itself.
        return s == State::Idle || s == State::Playing || s == State::RecordingEnded ||
               s == State::Editing || s == State::EditingWhilePlaying;
    case Command::PlayFrom:
        return s == State::Idle || s == State::Playing;
    case Command::Rename:
    case Command::Retag:
        // Finished tracks only (the window keeps the one being recorded),
        // one edit at a time.
        return s == State::Idle || s == State::Playing || s == State::Recording ||
               s == State::RecordingEnded || s == State::WaitingForInput;
    case Command::Clear:
    case Command::EditTracks:
        return s == State::Idle;
    case Command::ShowTrack:
        // The track being recorded is not complete, nor is one being edited.
        return s == State::StartingUp || s == State::Idle || s == State::Playing;
    case Command::ChangeDevices:
        // The first run's questions choose them during the start-up.
        return s == State::StartingUp || s == State::Idle || s == State::Editing;
    case Command::MonitorInput:
        return s == State::StartingUp || s == State::Idle || s == State::Editing;
    case Command::Resume:
        return s == State::WaitingForInput || s == State::EditingWhileWaiting;
    case Command::ChangeOptions:
        // Not while a recording shows as one: its format, names and folder
        // were taken when its track started.
        return s == State::StartingUp || s == State::Idle || s == State::Playing ||
               s == State::RecordingEnded || s == State::Editing || s == State::EditingWhilePlaying;
    }
    return false;
}

RecordStep RecorderController::Record() {
    KAVOTH_UI_THREAD();
    switch (FState) {
    case State::Idle:
    case State::Recording:
    case State::RecordingEnded:
    case State::Resuming:
        return RecordStep::Start;
    case State::WaitingForInput:
        return RecordStep::TryInput;
    case State::Playing:
        return RecordStep::Refuse;
    case State::StartingUp:
    case State::Editing:
    case State::EditingWhilePlaying:
    case State::EditingWhileRecording:
    case State::EditingWhileWaiting:
        FQueuedRecord = true;
        return RecordStep::Wait;
    }
    return RecordStep::Refuse;
}

bool RecorderController::Stop() {
    KAVOTH_UI_THREAD();
    FQueuedRecord = false;
    FSession.Stop();
    return FState != State::StartingUp;
}

RecorderController::Stopped RecorderController::StopCommand() {
    KAVOTH_UI_THREAD();
    FPlayWhenWritten.clear();
    // A queued Record and a split still pending are called off as well.
    if (!Stop()) {
        return Stopped::Refused;
    }
    Stopped stopped = Stopped::Nothing;
    if (WaitingForInput()) {
        // The last track is closed already; no new one starts.
        FRecorder.closeInput();
        stopped = Stopped::Wait;
    } else if (FRecorder.isRecording()) {
        // Its stop event runs at once; the split it might have started was
        // called off above.
        FRecorder.stop();
        FRecorder.closeInput();
        stopped = Stopped::Recording;
    } else if (FPlayer.isPlaying()) {
        StopPlayback();
        stopped = Stopped::Playback;
    }
    RecordingStopped();
    emit this->stopped(stopped);
    return stopped;
}

bool RecorderController::TakeQueuedRecord() {
    KAVOTH_UI_THREAD();
    return std::exchange(FQueuedRecord, false);
}

bool RecorderController::RecordingRuns() const {
    switch (FState) {
    case State::Recording:
    case State::RecordingEnded:
    case State::WaitingForInput:
    case State::Resuming:
    case State::EditingWhileRecording:
    case State::EditingWhileWaiting:
        return true;
    case State::StartingUp:
    case State::Idle:
    case State::Playing:
    case State::Editing:
    case State::EditingWhilePlaying:
        return false;
    }
    return false;
}

bool RecorderController::PlaybackRuns() const {
    return FState == State::Playing || FState == State::EditingWhilePlaying;
}

bool RecorderController::WaitingForInput() const {
    return FState == State::WaitingForInput || FState == State::Resuming ||
           FState == State::EditingWhileWaiting;
}

bool RecorderController::StartUpFinished() {
    return FState == State::StartingUp && MoveTo(State::Idle);
}

bool RecorderController::RecordingStarted() {
    switch (FState) {
    case State::Idle:
    case State::Recording:
    case State::RecordingEnded:
    case State::Resuming:
        return MoveTo(State::Recording);
    default:
        return false;
    }
}

bool RecorderController::TrackEnded() {
    return FState == State::Recording && MoveTo(State::RecordingEnded);
}

bool RecorderController::RecordingStopped() {
    switch (FState) {
    case State::Recording:
    case State::RecordingEnded:
    case State::WaitingForInput:
    case State::Resuming:
        return MoveTo(State::Idle);
    case State::EditingWhileRecording:
    case State::EditingWhileWaiting:
        return MoveTo(State::Editing);
    default:
        return false;
    }
}

// The recorder tells of the loss right after its stop, which the window has
// taken for the track's end by then.
bool RecorderController::InputLost() {
    switch (FState) {
    case State::Recording:
    case State::RecordingEnded:
        return MoveTo(State::WaitingForInput);
    case State::EditingWhileRecording:
        return MoveTo(State::EditingWhileWaiting);
    default:
        return false;
    }
}

bool RecorderController::InputBack() {
    return FState == State::WaitingForInput && MoveTo(State::Resuming);
}

bool RecorderController::ResumeFailed() {
    return FState == State::Resuming && MoveTo(State::WaitingForInput);
}

bool RecorderController::PlayStarted() {
    return (FState == State::Idle || FState == State::RecordingEnded) && MoveTo(State::Playing);
}

bool RecorderController::PlayStopped() {
    switch (FState) {
    case State::Playing:
        return MoveTo(State::Idle);
    case State::EditingWhilePlaying:
        return MoveTo(State::Editing);
    default:
        return false;
    }
}

bool RecorderController::EditStarted() {
    switch (FState) {
    case State::Idle:
        return MoveTo(State::Editing);
    case State::Playing:
        return MoveTo(State::EditingWhilePlaying);
    case State::Recording:
    case State::RecordingEnded: // after the edit the recording counts as running again
        return MoveTo(State::EditingWhileRecording);
    case State::WaitingForInput:
        return MoveTo(State::EditingWhileWaiting);
    default:
        return false;
    }
}

bool RecorderController::EditFinished() {
    switch (FState) {
    case State::Editing:
        return MoveTo(State::Idle);
    case State::EditingWhilePlaying:
        return MoveTo(State::Playing);
    case State::EditingWhileRecording:
        return MoveTo(State::Recording);
    case State::EditingWhileWaiting:
        return MoveTo(State::WaitingForInput);
    default:
        return false;
    }
}

std::int32_t RecorderController::NextTrack() {
    KAVOTH_UI_THREAD();
    return FSession.Record();
}

void RecorderController::SetPreRoll(int ms, const kavoth::engine::SampleLayout& layout,
                                    int sampleRate) {
    KAVOTH_UI_THREAD();
    FSession.SetPreRoll(ms, layout, sampleRate);
}

kavoth::engine::TrackId
RecorderController::TrackStarted(std::int32_t bytesPerSecond,
                                 std::optional<kavoth::engine::TrackId> previous) {
    KAVOTH_UI_THREAD();
    const kavoth::engine::TrackId track = FSession.TrackStarted(bytesPerSecond, previous);
    RecordingStarted();
    return track;
}

namespace {

// Passes everything on to the caller's sink, and notes whether the track
// was closed at once and whether the next one was started.
class WatchedSink final : public kavoth::engine::TrackSink {
public:
    explicit WatchedSink(kavoth::engine::TrackSink& sink) : sink_(sink) {}

    void Write(kavoth::engine::ByteSpan bytes) override { sink_.Write(bytes); }
    void WriteHeld(kavoth::engine::ByteSpan run) override { sink_.WriteHeld(run); }
    void Drop() override { sink_.Drop(); }
    void Show(const kavoth::engine::BufferAction& action) override { sink_.Show(action); }
    bool EndTrack() override {
        closed = sink_.EndTrack();
        return closed;
    }
    void StartNextTrack() override {
        started = true;
        sink_.StartNextTrack();
    }

    bool closed = false;
    bool started = false;

private:
    kavoth::engine::TrackSink& sink_;
};

} // namespace

kavoth::engine::BufferAction
RecorderController::Feed(kavoth::engine::TrackSink& sink, std::uint8_t* data, int bytes,
                         const kavoth::engine::SampleLayout& layout,
                         const kavoth::engine::SplitSettings& settings) {
    KAVOTH_UI_THREAD();
    WatchedSink watched(sink);
    const kavoth::engine::BufferAction action = FLoop.Feed(watched, data, bytes, layout, settings);
    if (watched.closed && !watched.started) {
        TrackEnded();
    }
    return action;
}

bool RecorderController::RecorderStopped(kavoth::engine::TrackSink& sink) {
    KAVOTH_UI_THREAD();
    if (FLoop.RecorderStopped(sink)) {
        return true;
    }
    TrackEnded();
    return false;
}

kavoth::engine::FailedTrack RecorderController::TrackFailed() {
    KAVOTH_UI_THREAD();
    const kavoth::engine::FailedTrack failed = FSession.TrackFailed();
    if (failed == kavoth::engine::FailedTrack::Running) {
        RecordingStopped();
    }
    return failed;
}

void RecorderController::LoadTrackCounter() {
    KAVOTH_UI_THREAD();
    FSession.SetTrackCounter(
        kavoth::settings::SplitSettingsStore::ReadTrackCount(FSession.TrackCounter()));
}

void RecorderController::StoreTrackCounter() const {
    KAVOTH_UI_THREAD();
    kavoth::settings::SplitSettingsStore::WriteTrackCount(FSession.TrackCounter());
}

bool RecorderController::ClearTrackList() {
    KAVOTH_UI_THREAD();
    if (!May(Command::Clear)) {
        return false;
    }
    FSession.ClearTrackList();
    for (int row = 1; row < FTracks.RowCount(); ++row) {
        // Only tracks of the output folder go, and only where they were
        // recorded: a file of the same name in a folder chosen since is
        // none of the list's.
        const QString path = TrackPath(row);
        if (!path.isEmpty() && TrackFolder(row) == QDir::cleanPath(FOutputFolder)) {
            QFile::remove(path);
            ForgetPeakCache(path);
        }
    }
    FTracks.SetRowCount(1);
    FPlaylist.Clear();
    return true;
}

// ---- Playback ---------------------------------------------------------------

void RecorderController::StopPlayback() {
    FPlayer.stop();
    PlayStopped();
}

void RecorderController::Play() {
    KAVOTH_UI_THREAD();
    FPlayWhenWritten.clear();
    if (PlaybackRuns()) {
        StopPlayback();
    }
    if (FRecorder.isRecording() || !May(Command::Play) || FTracks.Row() <= 0) {
        return;
    }
    const QString path = TrackPath(FTracks.Row());
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return;
    }
    if (!FRecorder.isWritten()) {
        // A track that has just been recorded may still be on its way to a
        // slow disk: it plays once the writer has closed it, if it is still
        // the one asked for; the window goes on meanwhile.
        FPlayWhenWritten = path;
        FRecorder.whenWritten([this, path] {
            if (FPlayWhenWritten != path) {
                return;
            }
            FPlayWhenWritten.clear();
            if (TrackPath(FTracks.Row()) == path) {
                Play();
            }
        });
        return;
    }
    try {
        FPlayer.setFileName(path);
        FPlayer.play();
        PlayStarted();
    } catch (const std::exception& e) {
        emit playbackFailed(QString::fromStdString(e.what()));
        return;
    }
    emit playbackStarted(path);
}

void RecorderController::MoveRow(int step) {
    const int last = FTracks.RowCount() - 1;
    int row = FTracks.Row() + step;
    if (row > last) {
        row = 1;
    } else if (row < 1) {
        row = step < 0 ? last : 1;
    }
    FTracks.SetRow(row);
}

void RecorderController::Next() {
    KAVOTH_UI_THREAD();
    if (FRecorder.isRecording() || !May(Command::Next) || FTracks.RowCount() <= 1) {
        return;
    }
    if (FPlayer.isPlaying()) {
        if (FTracks.Row() == 0) {
            return;
        }
        StopPlayback();
        MoveRow(1);
        Play();
        return;
    }
    MoveRow(1);
}

void RecorderController::Previous() {
    KAVOTH_UI_THREAD();
    if (FRecorder.isRecording() || !May(Command::Previous) || FTracks.RowCount() <= 1 ||
        FTracks.Row() == 0) {
        return;
    }
    if (FPlayer.isPlaying()) {
        StopPlayback();
        MoveRow(-1);
        Play();
        return;
    }
    MoveRow(-1);
}

// ---- The track list ---------------------------------------------------------

QString RecorderController::TrackFolder(int row) const {
    const QString folder = FTracks.Folder(row);
    return folder.isEmpty() ? FOutputFolder : folder;
}

QString RecorderController::TrackPath(int row) const {
    const QString name = FTracks.Cell(TrackList::NameColumn, row);
    if (row < 1 || row >= FTracks.RowCount() || !IsPlainFileName(name)) {
        return {};
    }
    return TrackFolder(row) + "/" + name;
}

bool RecorderController::IsRecordingRow(int row) const {
    return FRecorder.isRecording() && row >= 1 && row < FTracks.RowCount() &&
           TrackPath(row) == FRecorder.fileName();
}

bool RecorderController::TrackNameTaken(const QString& folder, const QString& name, int row) const {
    // A dangling link is a name taken too: a file created under it would go
    // wherever the link points.
    const QFileInfo file(folder + "/" + name);
    if (file.exists() || file.isSymLink()) {
        return true;
    }
    const QString cleaned = QDir::cleanPath(folder);
    for (int other = 1; other < FTracks.RowCount(); ++other) {
        if (other != row && FTracks.Cell(TrackList::NameColumn, other) == name &&
            TrackFolder(other) == cleaned) {
            return true;
        }
    }
    return false;
}

int RecorderController::RowOf(const QString& path) const {
    for (int row = 1; row < FTracks.RowCount(); ++row) {
        if (!path.isEmpty() && TrackPath(row) == path) {
            return row;
        }
    }
    return 0;
}

kavoth::audio::AlbumLoudness RecorderController::ListLoudness() const {
    std::vector<const kavoth::audio::TrackLoudness*> tracks;
    for (int row = 1; row < FTracks.RowCount(); ++row) {
        const QString path = TrackPath(row);
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            continue;
        }
        const kavoth::audio::TrackLoudness* loudness = FTracks.Loudness(row);
        if (loudness == nullptr) {
            return {};
        }
        tracks.push_back(loudness);
    }
    return kavoth::audio::AlbumLoudnessOf(tracks);
}

kavoth::audio::ReplayGainTags
RecorderController::ReplayGainOf(int row, const kavoth::audio::AlbumLoudness& album) const {
    kavoth::audio::ReplayGainTags tags;
    if (const kavoth::audio::TrackLoudness* loudness = FTracks.Loudness(row)) {
        tags = kavoth::audio::TrackReplayGain(*loudness);
    }
    kavoth::audio::SetAlbumReplayGain(tags, album);
    return tags;
}

bool RecorderController::IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

namespace {

QString PeakCacheOf(const QString& trackPath) {
    return QFile::decodeName(QByteArray::fromStdString(
        kavoth::audio::PeakFile::CachePath(QFile::encodeName(trackPath).toStdString())));
}

} // namespace

void RecorderController::ForgetPeakCache(const QString& trackPath) {
    QFile::remove(PeakCacheOf(trackPath));
}

void RecorderController::MovePeakCache(const QString& from, const QString& to) {
    QFile::remove(PeakCacheOf(to));
    QFile::rename(PeakCacheOf(from), PeakCacheOf(to));
}

// Always true: the event fitted. Only a new value is announced.
bool RecorderController::MoveTo(State state) {
    KAVOTH_UI_THREAD();
    if (state != FState) {
        FState = state;
        emit stateChanged(state);
    }
    return true;
}
