// The recording commands of the controller: Record's start of the next
// track, its row, name and file, and the recording's return after its input
// was lost.

#include "controller/RecorderController.h"

#include "base/UiThread.h"
#include "engine/RecordingCounters.h"
#include "playlist/TFileInfo.h"

#include <QDir>
#include <QTimer>

#include <exception>
#include <stdexcept>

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

QString CounterText(std::int32_t counter) {
    return QString::asprintf("%.3d", counter);
}

} // namespace

QString RecorderController::TrackFileExtension(kavoth::audio::TrackFileType type) {
    return QString::fromLatin1(kavoth::audio::TrackFileExtension(type));
}

QString RecorderController::TrackFileName(const QString& trackName,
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

void RecorderController::SetFormat(const kavoth::audio::WaveFormat& format) {
    KAVOTH_UI_THREAD();
    FRecorder.setFormat(format);
    FBytesPerSecond = format.sampleRate * format.channels * (format.bitsPerSample / 8);
}

void RecorderController::RecordCommand() {
    KAVOTH_UI_THREAD();
    switch (Record()) {
    case RecordStep::TryInput:
        // Waiting for the lost input: Record tries it now, as the retry does.
        Resume();
        return;
    case RecordStep::Wait:
        // Tracks are being edited, or the window is starting: the recording
        // starts once that is done.
    case RecordStep::Refuse:
        return;
    case RecordStep::Start:
        StartNextTrack();
        return;
    }
}

void RecorderController::RemoteMessage(std::uint32_t message) {
    KAVOTH_UI_THREAD();
    switch (message) {
    case 3100:
        RecordCommand();
        break;
    case 3200:
        StopCommand();
        break;
    case 3300:
        Play();
        break;
    case 3400:
        Next();
        break;
    case 3500:
        Previous();
        break;
    case 3600:
        emit autoSwitchAsked(AutoSwitch::AutoStart, true);
        break;
    case 3700:
        emit autoSwitchAsked(AutoSwitch::AutoStart, false);
        break;
    case 3800:
        emit autoSwitchAsked(AutoSwitch::AutoTrack, true);
        break;
    case 3900:
        emit autoSwitchAsked(AutoSwitch::AutoTrack, false);
        break;
    default:
        break;
    }
}

bool RecorderController::StartNextTrack() {
    KAVOTH_UI_THREAD();
    try {
        if (FSetup == nullptr) {
            throw std::logic_error("No track setup.");
        }
        if (!QDir(FOutputFolder).exists() && !QDir().mkpath(FOutputFolder)) {
            throw std::runtime_error("The output folder cannot be created.");
        }
        FInput.close();
        // Cancels a split that is still pending: this Record is the split.
        NextTrack();
        StartTrack();
        return true;
    } catch (const std::exception&) {
        // A recording whose next track would not start has no track now.
        if (!FRecorder.isRecording()) {
            TrackEnded();
        }
        return false;
    }
}

void RecorderController::StartTrack() {
    {
        // Taken once per track: the held sound's room is sized here, never
        // while buffers arrive. A recording that runs on into its next
        // track (a split) keeps its format, and its stream goes on without
        // a gap: the options can change meanwhile only in a dialog opened
        // before the recording started (a timer's or a remote Record), and
        // what they ask for applies from the next recording.
        const kavoth::audio::WaveFormat format =
            FRecorder.isRecording() ? FRecorder.format() : FSetup->Format();
        SetFormat(format);
        FEdges = FSetup->Edges();
        SetPreRoll(FEdges.preRollMs,
                   kavoth::engine::SampleLayout{format.channels, format.bitsPerSample},
                   format.sampleRate);
    }
    QString path = PrepareNextTrackFile();
    const int row = FTracks.Row();
    for (int attempt = 0;; ++attempt) {
        // Stored now, not only when the window closes: after a crash, a power
        // cut or a kill the next start would count from an older number, or
        // take a name from the list again, and its first track would truncate
        // a recording already on disk. Both land before the file exists.
        StoreTrackCounter();
        FSetup->NameSettled();
        // While a track records, the new name ends it (a manual split).
        FRecorder.setFileName(path);
        FRecorder.setTags(FSetup->TagsFor(FTracks.Cell(TrackList::NameColumn, row)));
        try {
            FRecorder.start();
            break;
        } catch (const kavoth::audio::TrackFileExists&) {
            // Taken between the look and the create (another program): the
            // file there stays, the track takes the next free name.
            constexpr int kMaxAttempts = 100;
            if (attempt >= kMaxAttempts) {
                throw;
            }
            FTracks.SetCell(TrackList::NameColumn, row,
                            FreeTrackName(TrackFolder(row),
                                          FTracks.Cell(TrackList::NameColumn, row),
                                          FTrackNameListed, row));
            path = TrackPath(row);
        }
    }
    // The track before it in the list is the one the end-of-source rule
    // compares it with. The recording runs in it from now on.
    FTracks.SetTrack(row, TrackStarted(FBytesPerSecond, FTracks.Track(row - 1)));
    emit trackStarted();
}

void RecorderController::AdvanceTrackRow() {
    const int row = FTracks.Row();
    if (row == FTracks.RowCount() - 1) {
        FTracks.SetRowCount(FTracks.RowCount() + 1);
        const QString name = FTracks.Cell(TrackList::NameColumn, row);
        FPlaylist.Add(name, FSetup->EntryFor(name));
    }
    FTracks.SetRow(row + 1);
}

QString RecorderController::PrepareNextTrackFile() {
    KAVOTH_UI_THREAD();
    if (FSetup == nullptr) {
        throw std::logic_error("No track setup.");
    }
    AdvanceTrackRow();
    const int row = FTracks.Row();
    FTracks.SetCell(TrackList::NumberColumn, row, QString::asprintf("%.2d", row));
    QString folder = FSetup->SourceFolder();
    if (!folder.isEmpty()) {
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error("The folder " + folder.toStdString() + " cannot be created.");
        }
    } else {
        folder = FOutputFolder;
    }
    folder = QDir::cleanPath(folder);
    // A new track never takes the name of a file that is there already (a
    // take of an earlier session, a file another program wrote): the name
    // moves on to the next free one, and the row shows what was used.
    FTrackNameListed = FSetup->NextNameIsListed();
    const QString name = FreeTrackName(
        folder, TrackFileName(FSetup->NameFor(CounterText(TrackCounter())), FSetup->FileType()),
        FTrackNameListed, row);
    FTracks.SetCell(TrackList::NameColumn, row, name);
    FTracks.SetFolder(row, folder);
    return folder + "/" + name;
}

QString RecorderController::FreeTrackName(const QString& folder, const QString& name, bool listed,
                                          int row) {
    // Far more than any folder holds; past it something else is wrong.
    constexpr int kMaxTries = 100000;
    if (!TrackNameTaken(folder, name, row)) {
        return name;
    }
    const kavoth::audio::TrackFileType type = FSetup->FileType();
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
            SetTrackCounter(kavoth::engine::NextTrackCounter(TrackCounter()));
            const QString candidate =
                TrackFileName(FSetup->CounterName(CounterText(TrackCounter())), type);
            if (!TrackNameTaken(folder, candidate, row)) {
                return candidate;
            }
        }
    }
    throw std::runtime_error("No free name for a new track in " + folder.toStdString() + ".");
}

std::optional<RecorderController::Counters> RecorderController::TickCounters() {
    KAVOTH_UI_THREAD();
    if (FState != State::Recording && FState != State::EditingWhileRecording) {
        return std::nullopt;
    }
    try {
        const std::int64_t t = FRecorder.recordedTimeMs();
        if (t == 0 || FRecorder.state() != (kavoth::audio::wsOpen | kavoth::audio::wsActive)) {
            return std::nullopt;
        }
        const auto counters = kavoth::engine::FormatRecordingCounters(t, FBytesPerSecond);
        Counters shown;
        shown.ledOn = counters.ledOn;
        shown.time = QString::fromStdString(counters.timeText);
        // A FLAC track's size is what its file holds on the disk so far; the
        // size of a WAV track follows from its length.
        const bool flac = kavoth::audio::TrackFileTypeOf(FRecorder.fileName().toStdString()) ==
                          kavoth::audio::TrackFileType::Flac;
        shown.size = flac ? QString::number(FRecorder.fileBytes() / 1024)
                          : QString::fromStdString(counters.sizeText);
        const int row = FTracks.Row();
        FTracks.SetCell(TrackList::TimeColumn, row, shown.time);
        FTracks.SetCell(TrackList::SizeColumn, row, shown.size);
        return shown;
    } catch (const std::exception&) {
        // The next tick tries again.
        return std::nullopt;
    }
}

void RecorderController::RunEdit(std::function<void(const kavoth::JobControl&)> work,
                                 std::function<void(const QString& failure)> done,
                                 std::function<void()> started,
                                 std::function<void(double)> progress) {
    KAVOTH_UI_THREAD();
    EditStarted();
    auto finish = [this, done = std::move(done)](const QString& failure) {
        EditFinished();
        done(failure);
        if (TakeQueuedRecord()) {
            QTimer::singleShot(0, this, &RecorderController::RecordCommand);
        }
    };
    auto start = [this, work = std::move(work), finish, started = std::move(started),
                  progress = std::move(progress)] {
        if (started) {
            started();
        }
        FEdits.Run(
            work, [finish] { finish(QString()); },
            [finish](const QString& error) { finish(error); }, progress);
    };
    if (FRecorder.isWritten()) {
        start();
        return;
    }
    FRecorder.whenWritten(std::move(start));
}

void RecorderController::Resume() {
    KAVOTH_UI_THREAD();
    if (!May(Command::Resume) || !FSound.inputPresent(FRecorder.deviceId())) {
        return;
    }
    InputBack();
    const int rows = FTracks.RowCount();
    const int row = FTracks.Row();
    const int entries = FPlaylist.EntryCount();
    const std::int32_t counter = TrackCounter();
    // As the split rules restart the recorder: the next track, with its
    // counter, name and rules.
    if (Record() == RecordStep::Start) {
        StartNextTrack();
    }
    if (FRecorder.isRecording()) {
        return;
    }
    ResumeFailed();
    // The device is listed but would not open (busy, or gone again): the
    // row and the number set up for the track go again, so that a wait of
    // many tries leaves no empty rows or gaps in the numbering, and the next
    // try sets them up afresh. The device opens before the track's file is
    // created, so no file was made under that name.
    SetTrackCounter(counter);
    if (FTracks.RowCount() > rows) {
        FTracks.SetRowCount(rows);
        while (FPlaylist.EntryCount() > entries) {
            FPlaylist.Delete(FPlaylist.EntryCount() - 1);
        }
    }
    FTracks.SetRow(row);
}
