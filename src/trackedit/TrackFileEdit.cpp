/*
 * Joins and splits recorded tracks on the disk, finishes or undoes edits a crash interrupted, and
 * searches tracks for pauses. An edit opens and checks its inputs first, then builds an EditPlan
 * and hands it to Carry with a function that copies the samples into Outputs under temporary
 * names. Carry needs a fixed order: journal, new files, second names, the Committing state, naming
 * in, tidying; Undo goes back from a failure before tidying. RecoverInterruptedEdits reads the
 * same journal states at a later start and picks finishing or undoing by them. Failures travel as
 * exceptions up to Run, which turns them into an EditResult. The journal folder is shared by the
 * whole process and guarded by a mutex.
 */
#include "trackedit/TrackFileEdit.h"

#include "audio/SndFile.h"
#include "audio/TrackFileWriter.h"
#include "audio/WaveFormat.h"
#include "trackedit/EditJournal.h"
#include "trackedit/EditPlan.h"
#include "trackedit/FileSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kavoth::trackedit {

namespace {

// Frames moved at a time: a quarter of a megabyte of 16-bit stereo.
constexpr sf_count_t kBlockFrames = 65536;

using steps::Name;
using steps::SystemError;

// Samples that libsndfile hands over as integers lose nothing on the way
// through; floating-point and compressed ones go through doubles.
bool IntegerSamples(int format) {
    // The choice made here holds for a whole Output: Copy reads its input as int or as double to
    // match. Every format RecorderBits accepts has to be in this list too, because the recorder's
    // writer is fed from the int overload of Write alone.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return true;
    default:
        return false;
    }
}

// What sample format the recorder writes its tracks in: 8 or 16-bit PCM,
// mono or stereo, in a WAV (or RF64) or a FLAC file. 0 for anything else.
int RecorderBits(const SF_INFO& info) {
    // A result other than 0 sends the new file through audio::TrackFileWriter, and 0 sends it
    // through libsndfile. A 32-bit or floating-point WAV, or one with three channels, therefore
    // gets 0 and is still copied, by the other way.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if ((major != SF_FORMAT_WAV && major != SF_FORMAT_RF64 && major != SF_FORMAT_FLAC) ||
        info.channels < 1 || info.channels > 2) {
        return 0;
    }
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_U8:
        // 8-bit samples are unsigned in WAV and signed in FLAC, so each kind is accepted only in
        // the container it belongs to.
        return major == SF_FORMAT_FLAC ? 0 : 8;
    case SF_FORMAT_PCM_S8:
        return major == SF_FORMAT_FLAC ? 8 : 0;
    default:
        return 0;
    }
}

// Means something only after RecorderBits has returned other than 0: whatever is not FLAC comes
// out as Wav, which is then WAV or RF64.
audio::TrackFileType RecorderFileType(const SF_INFO& info) {
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? audio::TrackFileType::Flac
                                                                : audio::TrackFileType::Wav;
}

// "WAV", "FLAC", or libsndfile's name of the file format.
QString FileFormatText(const SF_INFO& info) {
    // CheckJoinable compares these texts, not only shows them. RF64 is the large-file form of WAV,
    // and giving both one text is what lets a WAV and an RF64 track be joined.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_RF64) {
        return QString("WAV");
    }
    if (major == SF_FORMAT_FLAC) {
        return QString("FLAC");
    }
    SF_FORMAT_INFO format{};
    format.format = major;
    return sf_command(nullptr, SFC_GET_FORMAT_INFO, &format, sizeof(format)) == 0
               ? QString::fromLatin1(format.name)
               : QString("format %1").arg(major);
}

// Builds text such as "44100 Hz, stereo, Signed 16 bit PCM". A format libsndfile has no name for
// is shown as its number, so the message still tells two formats apart.
QString SampleFormatText(const SF_INFO& info) {
    SF_FORMAT_INFO format{};
    format.format = info.format & SF_FORMAT_SUBMASK;
    const QString sample = sf_command(nullptr, SFC_GET_FORMAT_INFO, &format, sizeof(format)) == 0
                               ? QString::fromLatin1(format.name)
                               : QString("format %1").arg(format.format);
    const QString channels = info.channels == 1   ? QString("mono")
                             : info.channels == 2 ? QString("stereo")
                                                  : QString("%1 channels").arg(info.channels);
    return QString("%1 Hz, %2, %3").arg(info.samplerate).arg(channels, sample);
}

// A track open for reading, with what its header says. The constructor throws EditFailed when the
// file cannot be opened or its length is unknown, so an Input that exists has a frame count the
// edits can check places and progress against.
struct Input {
    QString path;
    // Zeroed before the open: libsndfile wants the format field to be 0 when it is to detect the
    // format itself.
    SF_INFO info{};
    audio::SndFile file;

    explicit Input(const QString& name) : path(name) {
        file = audio::SndFile(QFile::encodeName(path).constData(), SFM_READ, info);
        if (!file) {
            throw EditFailed(QString("cannot read '%1': %2")
                                 .arg(Name(path), QString::fromLocal8Bit(file.error())));
        }
        // libsndfile gives SF_COUNT_MAX as the length when it cannot tell it. Taken as a real
        // length, it would make the copy loops and the bounds of a split meaningless.
        if (info.frames < 0 || info.frames == SF_COUNT_MAX) {
            throw EditFailed(QString("cannot read '%1': its length is not known").arg(Name(path)));
        }
    }
};

// A file written under the temporary name `temp` beside the track `final`
// it becomes. The edit's plan names it in or removes it.
class Output {
public:
    // `model` decides the sample format, the writer and the permissions, and has to be open still,
    // since its text fields are read through its handle. The constructor creates the file at once,
    // so a folder that cannot be written in fails the edit before any samples are copied.
    Output(const QString& temp, const QString& final, const Input& model)
        : final_(final), temp_(temp), integer_(IntegerSamples(model.info.format)),
          recorderBits_(RecorderBits(model.info)) {
        steps::Announce("create", temp_);
        // O_EXCL makes the call fail if anything has the temporary name by now, a dangling link
        // included, so no existing file is truncated or written through.
        const int fd = ::open(QFile::encodeName(temp_).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            throw EditFailed(QString("cannot write in the folder '%1': %2")
                                 .arg(QFileInfo(final).path(), SystemError(errno)));
        }
        Open(fd, model);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool integer() const { return integer_; }

    // Takes interleaved samples at libsndfile's full int scale, and at most kBlockFrames frames a
    // call: bytes_ is sized for one such block and nothing here checks it. Copy keeps to that
    // limit.
    void Write(const int* samples, sf_count_t frames, int channels) {
        if (wave_) {
            const std::size_t n = static_cast<std::size_t>(frames) * channels;
            std::uint8_t* out = bytes_.data();
            // libsndfile widens 24-bit samples by 8 bits, 16-bit ones by 16
            // and 8-bit ones by 24; the file stores them little-endian, 8-bit
            // ones unsigned.
            if (recorderBits_ == 24) {
                for (std::size_t i = 0; i < n; ++i) {
                    // The cast comes before the shift so that a negative sample shifts in zeros.
                    // 0x12345600 becomes 0x123456 and is stored as 56 34 12; -1 in 24 bits arrives
                    // as 0xFFFFFF00 and is stored as FF FF FF.
                    const auto s = static_cast<std::uint32_t>(samples[i]) >> 8;
                    out[3 * i] = static_cast<std::uint8_t>(s & 0xFF);
                    out[3 * i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
                    out[3 * i + 2] = static_cast<std::uint8_t>((s >> 16) & 0xFF);
                }
            } else if (recorderBits_ == 16) {
                for (std::size_t i = 0; i < n; ++i) {
                    // The sample sits in the upper half of the int: 0x12340000 gives 0x1234,
                    // stored as 34 12.
                    const auto s = static_cast<std::uint16_t>(samples[i] >> 16);
                    out[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
                    out[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
                }
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    // The shift leaves -128 to 127, and adding 128 moves that to 0 to 255, so
                    // silence is stored as 128.
                    out[i] = static_cast<std::uint8_t>((samples[i] >> 24) + 128);
                }
            }
            try {
                wave_->write(out, n * static_cast<std::size_t>(recorderBits_ / 8));
            } catch (const std::exception& error) {
                throw Failed(error.what());
            }
            return;
        }
        // libsndfile reports a full disk or another write error as a short count, so anything but
        // the full number of frames fails the edit.
        if (sf_writef_int(file_.get(), samples, frames) != frames) {
            throw Failed(QString::fromLocal8Bit(sf_strerror(file_.get())));
        }
    }
    // Goes straight to file_, without looking at wave_: Copy comes here only when integer() is
    // false, and then RecorderBits was 0 and Open has set up the libsndfile writer.
    void Write(const double* samples, sf_count_t frames) {
        if (sf_writef_double(file_.get(), samples, frames) != frames) {
            throw Failed(QString::fromLocal8Bit(sf_strerror(file_.get())));
        }
    }

    // Completes the file, then puts it on the disk: the sync comes after
    // the last write (a WAV's pad byte and sizes, FLAC's last frame and
    // STREAMINFO), so that what is named in after a power cut is whole.
    void Close() {
        // Both branches announce "finish" before "sync", the same steps in the same order
        // whichever writer is used, so a test that stops at a named step works for either.
        if (wave_) {
            try {
                steps::Announce("finish", temp_);
                wave_->finish();
                steps::Announce("sync", temp_);
                wave_->sync();
                wave_->close();
            } catch (const std::exception& error) {
                throw Failed(error.what());
            }
            wave_.reset();
            return;
        }
        steps::Announce("finish", temp_);
        if (file_.close() != 0) {
            throw Failed("the file could not be completed");
        }
        steps::Announce("sync", temp_);
        const int fd = ::open(QFile::encodeName(temp_).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            // Kept before the descriptor is closed, as close may itself change errno and the user
            // would be told the wrong reason.
            const int error = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            throw Failed(SystemError(error));
        }
        ::close(fd);
    }

private:
    // Sets up one of the two writers on the descriptor the constructor created. Afterwards either
    // wave_ is set and bytes_ has room for a block, or file_ is open; Write and Close tell the
    // cases apart by wave_.
    void Open(int fd, const Input& model) {
        // The new file gets the old one's permissions, as a rewrite would.
        QFile::setPermissions(temp_, QFile::permissions(model.path));

        if (recorderBits_ != 0) {
            const audio::WaveFormat format{model.info.channels, recorderBits_,
                                           model.info.samplerate};
            try {
                wave_ = audio::TrackFileWriter::Open(fd, format, RecorderFileType(model.info));
            } catch (const std::exception& error) {
                throw Failed(error.what());
            }
            // One block in the file's own sample size. For 16-bit stereo that is 65536 frames of 4
            // bytes, 262144 bytes.
            bytes_.resize(static_cast<std::size_t>(kBlockFrames * format.bytesPerFrame()));
            return;
        }
        // Written through the file created above: the name is never opened
        // again, so nothing put there meanwhile is followed or written.
        SF_INFO info2 = model.info;
        // The copy keeps the model's format, rate and channels, but its length comes from what is
        // written, which for a join or a split differs from the model's.
        info2.frames = 0;
        file_ = audio::SndFile(fd, SFM_WRITE, info2);
        if (!file_) {
            throw Failed(QString::fromLocal8Bit(file_.error()));
        }
        // Carries over text such as the title and the artist. It is done before the first samples,
        // as some formats keep these fields in front of the audio; sf_get_string gives null for a
        // field the model does not have.
        for (int s = SF_STR_FIRST; s <= SF_STR_LAST; ++s) {
            if (const char* text = sf_get_string(model.file.get(), s)) {
                sf_set_string(file_.get(), s, text);
            }
        }
    }

    // Names the track and not the temporary file, which is hidden and would mean nothing to the
    // user.
    EditFailed Failed(const QString& why) const {
        return EditFailed(QString("cannot write '%1': %2").arg(Name(final_), why));
    }

    QString final_;
    QString temp_;
    bool integer_;
    // 0 when libsndfile writes the file; otherwise 8, 16 or 24, which picks the packing in Write.
    int recorderBits_;
    // The recorder's own writer for its formats, else libsndfile.
    std::unique_ptr<audio::TrackFileWriter> wave_;
    audio::SndFile file_;
    std::vector<std::uint8_t> bytes_;
};

// Counts the frames copied for the caller's progress.
struct Tally {
    // A reference to the caller's function, which therefore has to outlive the Tally. It may be
    // empty; Add tests for that before the call.
    const Progress& progress;
    std::int64_t total = 0;
    std::int64_t done = 0;

    // Called after a block has been written, from the thread that does the edit. An exception
    // thrown by the progress function goes through the copy like a write error, so it ends the
    // edit and has it undone.
    void Add(std::int64_t frames) {
        done += frames;
        if (progress) {
            progress(done, total);
        }
    }
};

// Moves the next `frames` frames of `in` to `out`.
void Copy(Input& in, sf_count_t frames, Output& out, Tally& tally) {
    // Reads on from where the last call on `in` stopped, which is how consecutive calls cut one
    // track into parts without a seek. 150000 frames go as blocks of 65536, 65536 and 18928. Only
    // the buffer for the output's kind of sample gets memory; the other stays empty.
    const int channels = in.info.channels;
    const auto samples = static_cast<std::size_t>(kBlockFrames * channels);
    std::vector<int> integers(out.integer() ? samples : 0);
    std::vector<double> doubles(out.integer() ? 0 : samples);
    while (frames > 0) {
        const sf_count_t n = std::min(frames, kBlockFrames);
        const sf_count_t got = out.integer() ? sf_readf_int(in.file.get(), integers.data(), n)
                                             : sf_readf_double(in.file.get(), doubles.data(), n);
        // Less than was asked for is an error even without one from libsndfile: the header
        // promised these frames, and going on would leave a shorter track in place of the old one.
        if (got != n) {
            const bool error = sf_error(in.file.get()) != SF_ERR_NO_ERROR;
            throw EditFailed(
                QString("cannot read '%1': %2")
                    .arg(Name(in.path), error ? QString::fromLocal8Bit(sf_strerror(in.file.get()))
                                              : QString("it ends early")));
        }
        if (out.integer()) {
            out.Write(integers.data(), got, channels);
        } else {
            out.Write(doubles.data(), got);
        }
        frames -= got;
        tally.Add(got);
    }
}

// Throws unless `other` can follow `head` in one track.
void CheckJoinable(const Input& head, const Input& other) {
    // The output is made after one model, and its samples are read as int or double to suit that
    // model. Equal rate, channels and sample format are what make it right to feed other tracks of
    // the run into it.
    const SF_INFO& a = head.info;
    const SF_INFO& b = other.info;
    // One file holds one kind of track: a FLAC track joined to a WAV one
    // would silently change its kind, or lose its compression.
    if (FileFormatText(a) != FileFormatText(b)) {
        throw EditFailed(
            QString("'%1' (%2) cannot be joined to '%3' (%4): the file formats differ")
                .arg(Name(other.path), FileFormatText(b), Name(head.path), FileFormatText(a)));
    }
    if (a.samplerate != b.samplerate || a.channels != b.channels ||
        (a.format & SF_FORMAT_SUBMASK) != (b.format & SF_FORMAT_SUBMASK)) {
        throw EditFailed(
            QString("'%1' (%2) cannot be joined to '%3' (%4): the sample formats differ")
                .arg(Name(other.path), SampleFormatText(b), Name(head.path), SampleFormatText(a)));
    }
}

// The tracks of a run, open for reading one after the other as one stream.
struct RunInput {
    std::vector<std::unique_ptr<Input>> tracks;
    std::int64_t frames = 0; // of all the tracks
    std::size_t current = 0;
    sf_count_t left = 0; // frames not read yet of the current track

    // Opens every track up front, so an unreadable or unsuitable one is found before anything is
    // written. The names are compared as absolute paths: a relative and an absolute spelling of
    // one path count as the same track. A track named twice has to be refused, since a plan cannot
    // both replace and remove it.
    explicit RunInput(const std::vector<QString>& paths) {
        if (paths.empty()) {
            throw EditFailed(QString("no tracks given"));
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (QFileInfo(paths[j]).absoluteFilePath() ==
                    QFileInfo(paths[i]).absoluteFilePath()) {
                    throw EditFailed(QString("'%1' is in the run twice").arg(Name(paths[i])));
                }
            }
            tracks.push_back(std::make_unique<Input>(paths[i]));
            // For the first track this compares it with itself, which passes; later ones are
            // measured against the first.
            CheckJoinable(*tracks.front(), *tracks.back());
            frames += tracks.back()->info.frames;
        }
        left = tracks.front()->info.frames;
    }

    // The track the next frame comes from; nullptr at the end of the run.
    Input* Next() {
        // A loop and not a single test, so that tracks without any frames are passed over. The
        // caller has to take what it reads off `left` itself; until it does, the same track is
        // returned. At the end `current` stays on the last track, so further calls return nullptr
        // again.
        while (left == 0) {
            if (current + 1 >= tracks.size()) {
                return nullptr;
            }
            left = tracks[++current]->info.frames;
        }
        return tracks[current].get();
    }

    void Close() {
        for (const auto& track : tracks) {
            track->file.close();
        }
    }
};

// Moves the next `frames` frames of the run to `out`, across its tracks.
void CopyRun(RunInput& in, sf_count_t frames, Output& out, Tally& tally) {
    // Cuts the request at track borders. With tracks of 100 and 50 frames, a first part of 120
    // takes 100 from the first and 20 from the second, and leaves `left` at 30 for the next part.
    while (frames > 0) {
        Input* track = in.Next();
        if (track == nullptr) {
            throw EditFailed(
                QString("cannot read '%1': it ends early").arg(Name(in.tracks.back()->path)));
        }
        const sf_count_t n = std::min(frames, in.left);
        Copy(*track, n, out, tally);
        in.left -= n;
        frames -= n;
    }
}

// Throws unless every new part's name is free and named once.
void CheckNewPaths(const std::vector<QString>& newPaths) {
    for (std::size_t i = 0; i < newPaths.size(); ++i) {
        // QFileInfo::exists follows links and says no for a dangling one, so a link is asked for
        // separately; its name is taken all the same.
        if (QFileInfo::exists(newPaths[i]) || QFileInfo(newPaths[i]).isSymLink()) {
            throw EditFailed(QString("'%1' exists already").arg(Name(newPaths[i])));
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (newPaths[j] == newPaths[i]) {
                throw EditFailed(QString("'%1' is named for two parts").arg(Name(newPaths[i])));
            }
        }
    }
}

// The border between exceptions and results: the edits throw freely inside, and their callers get
// ok and error. `edit` gets the result so that it can leave a warning on an edit that still counts
// as made.
template <typename Edit> EditResult Run(Edit edit) {
    EditResult result;
    try {
        edit(result);
        result.ok = true;
    } catch (const std::exception& error) {
        result.ok = false;
        result.error = QString::fromStdString(error.what());
    }
    return result;
}

std::mutex journalMutex;
QString& JournalFolderSetting() {
    // Made at the first call, so it does not matter in which order other global objects are set
    // up. The reference may be used only while journalMutex is held.
    static QString folder;
    return folder;
}

// Returns a copy made under the lock, so an edit keeps the folder it started with if the setting
// changes meanwhile.
QString JournalFolder() {
    const std::lock_guard lock(journalMutex);
    return JournalFolderSetting();
}

// Undoes an edit that failed: the tracks as they were, no file of the edit
// left. Returns what to add to the reason for the user when that failed
// too.
QString Undo(const EditPlan& plan, EditJournal* journal) {
    // Does not let a failure of the undoing out as an exception: it comes back as text, so that
    // the first reason stays in front of it. The journal goes last; if RollBack fails, it is still
    // there for RecoverInterruptedEdits to try again.
    try {
        // Once the journal says so, a crash finishes the edit rather than
        // undoing it; it has to say otherwise before anything is undone.
        if (journal != nullptr && journal->state() == EditState::Committing) {
            journal->Set(EditState::RollingBack);
        }
        plan.RollBack();
        if (journal != nullptr) {
            journal->Remove();
        }
    } catch (const std::exception& error) {
        return QString(" (then %1; %2)")
            .arg(QString::fromStdString(error.what()),
                 journal != nullptr ? QString("the program sets this right at its next start")
                                    : QString("hidden files of the edit may be left beside the "
                                              "tracks"));
    }
    return {};
}

// Carries out the edit `plan`: `write` writes its new files under their
// temporary names, each complete and on the disk when it returns; then the
// plan is named in. With a journal folder, the plan and how far it got are
// written down first, so that a crash anywhere is finished or undone at
// the next start.
void Carry(const EditPlan& plan, const std::function<void()>& write, EditResult& result) {
    // Made outside the try block: if the journal cannot be written, no file of the edit exists yet
    // and there is nothing to undo. An empty folder setting means the edit runs without a journal.
    std::unique_ptr<EditJournal> journal;
    if (const QString folder = JournalFolder(); !folder.isEmpty()) {
        journal = std::make_unique<EditJournal>(folder, plan, EditState::Writing);
    }
    try {
        write();
        // Has to come before Committing is recorded. From then on a crash leads to naming in,
        // which replaces and removes tracks, and the second names are what the old tracks can be
        // brought back from.
        plan.MakeKeeps();
        if (journal) {
            journal->Set(EditState::Committing);
        }
        // Up to here a failure throws, after Undo has tried to put the tracks back. Once this
        // returns, the edit stands.
        plan.NameIn();
    } catch (const std::exception& error) {
        throw EditFailed(QString::fromStdString(error.what()) + Undo(plan, journal.get()));
    }
    // The new tracks are in place, so a failure to clear up becomes a warning and the result stays
    // ok. A journal left behind still says Committing; the next start then repeats NameIn, which
    // skips what is done, and tidies.
    try {
        plan.Tidy();
        if (journal) {
            journal->Remove();
        }
    } catch (const std::exception& error) {
        result.warning =
            QString("The edit was made, but %1; %2")
                .arg(QString::fromStdString(error.what()),
                     journal ? QString("the program removes its hidden files at its next start")
                             : QString("hidden files of the edit are left beside the tracks"));
    }
}

} // namespace

// Takes effect for edits that start their Carry afterwards. An empty folder turns the journal off.
void SetJournalFolder(const QString& folder) {
    const std::lock_guard lock(journalMutex);
    JournalFolderSetting() = folder;
}

// Works through the journals one at a time and collects sentences for the user; one that cannot be
// dealt with does not stop the others. A journal is removed only after its edit was finished or
// undone, so whatever fails here is met again at the next start.
Recovery RecoverInterruptedEdits(const QString& journalFolder) {
    Recovery recovery;
    const QDir dir(journalFolder);
    // Hidden names have to be asked for, as QDir leaves them out otherwise. The list is complete
    // before the loop begins, so removing journals inside it does not disturb the walk.
    for (const QString& name :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString path = QDir::cleanPath(dir.absoluteFilePath(name));
        try {
            if (EditJournal::IsUnfinishedJournalName(name)) {
                EditJournal::RemoveAbandoned(path);
                continue;
            }
        } catch (const std::exception&) {
            continue; // said nothing yet; tried again at the next start
        }
        if (!EditJournal::IsJournalName(name)) {
            continue;
        }
        std::unique_ptr<EditJournal> journal;
        try {
            journal = EditJournal::Take(path);
        } catch (const std::exception& error) {
            recovery.problems.push_back(
                QString("The edit journal '%1' was left alone: %2").arg(path, error.what()));
            continue;
        }
        if (!journal) {
            continue; // its edit is at work in another instance
        }
        const EditPlan& plan = journal->plan();
        const QString tracks =
            QString("%1 in '%2'").arg(plan.TrackNames().join(", "), plan.Folders().join("', '"));
        try {
            // A folder can be missing just because its drive is not mounted. Throwing here leaves
            // the disk untouched and keeps the journal for a start at which the folder is there.
            for (const QString& folder : plan.Folders()) {
                if (!QFileInfo(folder).isDir()) {
                    throw EditFailed(QString("the folder '%1' is not there").arg(folder));
                }
            }
            // Committing means the new files and the second names were all on the disk, so the
            // edit can be carried forward. In any other state the new files may be incomplete, and
            // control goes straight to RollBack.
            if (journal->state() == EditState::Committing) {
                if (!plan.Blocked()) {
                    plan.NameIn();
                    plan.Tidy();
                    journal->Remove();
                    recovery.done.push_back(
                        QString("The interrupted edit of %1 was finished.").arg(tracks));
                    continue;
                }
                // With a new name taken the edit cannot go forward, and without its hidden names
                // it cannot go back. Then nothing is changed and the user is told.
                if (!plan.CanRollBack()) {
                    throw EditFailed(QString("a new track's name has been taken by another file"));
                }
                // Recorded before the first step back, as in Undo: a second crash during the
                // rollback must not make the next start try to name in files that are already
                // gone.
                journal->Set(EditState::RollingBack);
            }
            plan.RollBack();
            journal->Remove();
            recovery.done.push_back(
                QString("The interrupted edit of %1 was undone; the tracks are as they were.")
                    .arg(tracks));
        } catch (const std::exception& error) {
            recovery.problems.push_back(
                QString("The interrupted edit of %1 could not be set right (%2); its journal "
                        "'%3' is kept for the next start.")
                    .arg(tracks, QString::fromStdString(error.what()), path));
        }
    }
    return recovery;
}

// The joined track takes the place and name of `first`, and `second` is removed. The format,
// permissions and text fields come from `first`.
EditResult JoinTracks(const QString& first, const QString& second, const Progress& progress) {
    return Run([&](EditResult& result) {
        // Canonical paths see through links, so a link to `first` is caught too. For a missing
        // file the canonical path is empty, and two missing files would compare equal; the exists
        // test leaves that case to Input, which gives the real reason.
        if (QFileInfo(first).canonicalFilePath() == QFileInfo(second).canonicalFilePath() &&
            QFileInfo::exists(first)) {
            throw EditFailed(QString("'%1' cannot be joined to itself").arg(Name(first)));
        }
        Input head(first);
        Input tail(second);
        CheckJoinable(head, tail);
        EditPlan plan;
        const QString temp = plan.AddReplace(first);
        plan.AddRemove(second);
        Carry(
            plan,
            [&] {
                Output joined(temp, first, head);
                // The total covers both tracks, so progress runs once from start to end over the
                // whole join.
                Tally tally{progress, head.info.frames + tail.info.frames};
                Copy(head, head.info.frames, joined, tally);
                Copy(tail, tail.info.frames, joined, tally);
                // Carry names the file in as soon as this function returns, so it has to be
                // complete and synced by then. On an exception before this, the Output is
                // destroyed on the way out, ahead of the rollback.
                joined.Close();
                head.file.close();
                tail.file.close();
            },
            result);
    });
}

// The case of one place and one new name; the checks are those of SplitTrackAt.
EditResult SplitTrack(const QString& path, std::int64_t frame, const QString& secondPath,
                      const Progress& progress) {
    return SplitTrackAt(path, {frame}, {secondPath}, progress);
}

// `path` keeps the first part and newPaths[i] gets the part that starts at frames[i]. A track of
// 1000 frames split at 300 and 700 leaves frames 0 to 299 in `path`, 300 to 699 in the first new
// file and 700 to 999 in the second.
EditResult SplitTrackAt(const QString& path, const std::vector<std::int64_t>& frames,
                        const std::vector<QString>& newPaths, const Progress& progress) {
    return Run([&](EditResult& result) {
        if (frames.empty() || frames.size() != newPaths.size()) {
            throw EditFailed(QString("'%1': no place to split at").arg(Name(path)));
        }
        CheckNewPaths(newPaths);
        Input track(path);
        const sf_count_t length = track.info.frames;
        std::int64_t previous = 0;
        for (const std::int64_t frame : frames) {
            // `previous` starts at 0, so a split at frame 0 is refused, as are one at the very end
            // and two at the same place. Each part therefore has at least one frame.
            if (frame <= previous || frame >= length) {
                throw EditFailed(QString("'%1' can only be split between its first and its last "
                                         "sample, at rising places")
                                     .arg(Name(path)));
            }
            previous = frame;
        }
        EditPlan plan;
        const QString headTemp = plan.AddReplace(path);
        std::vector<QString> tailTemps;
        for (const QString& newPath : newPaths) {
            tailTemps.push_back(plan.AddNew(newPath));
        }
        Carry(
            plan,
            [&] {
                Output head(headTemp, path, track);
                std::vector<std::unique_ptr<Output>> tails;
                // All the files are created before the first block is copied, so a new name in a
                // folder that cannot be written in fails at once and not after a long copy.
                for (std::size_t i = 0; i < newPaths.size(); ++i) {
                    tails.push_back(std::make_unique<Output>(tailTemps[i], newPaths[i], track));
                }
                Tally tally{progress, length};
                Copy(track, frames.front(), head, tally);
                for (std::size_t i = 0; i < tails.size(); ++i) {
                    // The last part has no following split place and runs to the end of the track.
                    // With 300 and 700 in 1000 frames, the lengths are 700 - 300 = 400 and 1000 -
                    // 700 = 300.
                    const std::int64_t end = i + 1 < frames.size() ? frames[i + 1] : length;
                    Copy(track, end - frames[i], *tails[i], tally);
                }
                head.Close();
                for (const auto& tail : tails) {
                    tail->Close();
                }
                track.file.close();
            },
            result);
    });
}

// Treats the run as one long track and cuts it anew. With three parts from two tracks, both tracks
// are replaced and one new name is needed; with two parts from three tracks, the third is removed
// and no new name may be given. No split places at all join the run into its first track.
EditResult SplitRunAt(const std::vector<QString>& run, const std::vector<std::int64_t>& frames,
                      const std::vector<QString>& newPaths, const Progress& progress) {
    return Run([&](EditResult& result) {
        const std::size_t parts = frames.size() + 1;
        const std::size_t tracks = run.size();
        // The sizes are unsigned, so the subtraction is made only when there are more parts than
        // tracks; otherwise it would wrap to a huge number.
        if (newPaths.size() != (parts > tracks ? parts - tracks : 0)) {
            throw EditFailed(QString("%1 parts of %2 tracks need %3 new names, not %4")
                                 .arg(parts)
                                 .arg(tracks)
                                 .arg(parts > tracks ? parts - tracks : 0)
                                 .arg(newPaths.size()));
        }
        CheckNewPaths(newPaths);
        RunInput in(run);
        std::int64_t previous = 0;
        for (const std::int64_t frame : frames) {
            // Places count from the start of the run, not of a track, and may fall exactly on the
            // border between two tracks.
            if (frame <= previous || frame >= in.frames) {
                throw EditFailed(QString("the tracks from '%1' on can only be split between their "
                                         "first and their last sample, at rising places")
                                     .arg(Name(run.front())));
            }
            previous = frame;
        }

        // Part i replaces run[i] while there are tracks; the tracks left
        // over go.
        EditPlan plan;
        std::vector<QString> temps;
        for (std::size_t i = 0; i < parts; ++i) {
            // temps[i] belongs to part i, whichever kind of step it is; the writing below relies
            // on the two having the same index.
            temps.push_back(i < tracks ? plan.AddReplace(run[i])
                                       : plan.AddNew(newPaths[i - tracks]));
        }
        for (std::size_t i = parts; i < tracks; ++i) {
            plan.AddRemove(run[i]);
        }
        Carry(
            plan,
            [&] {
                // Each part is written as the track it replaces was, the new
                // ones as the last track of the run.
                std::vector<std::unique_ptr<Output>> outputs;
                for (std::size_t i = 0; i < parts; ++i) {
                    // With two tracks and four parts, parts 0 to 3 take tracks 0, 1, 1 and 1 as
                    // their model.
                    const Input& model = *in.tracks[std::min(i, tracks - 1)];
                    outputs.push_back(std::make_unique<Output>(
                        temps[i], i < tracks ? run[i] : newPaths[i - tracks], model));
                }
                Tally tally{progress, in.frames};
                for (std::size_t i = 0; i < parts; ++i) {
                    // Part i goes from the split place before it to the one after it, with 0 and
                    // the length of the run at the two ends. The parts have to be copied in this
                    // order, since the run is read only forwards.
                    const std::int64_t start = i == 0 ? 0 : frames[i - 1];
                    const std::int64_t end = i < frames.size() ? frames[i] : in.frames;
                    CopyRun(in, end - start, *outputs[i], tally);
                }
                for (const auto& output : outputs) {
                    output->Close();
                }
                in.Close();
            },
            result);
    });
}

// Changes nothing on the disk; Run serves here only to turn exceptions into an error text. The run
// is read as one stream, so a pause that goes on from one track into the next reaches the finder
// unbroken.
PauseSearch FindPauses(const std::vector<QString>& paths, const engine::SplitSettings& settings,
                       const Progress& progress, bool summarise) {
    PauseSearch search;
    const EditResult read = Run([&](EditResult&) {
        RunInput in(paths);
        const int channels = in.tracks.front()->info.channels;
        // Read as 16-bit samples whatever the files hold, and measured so.
        search.finder.emplace(settings, engine::SampleLayout{channels, 16},
                              in.tracks.front()->info.samplerate);
        search.summary = engine::PeakSummary(channels, engine::PcmEncoding::Signed16);
        if (summarise) {
            // The lengths come from the files' headers: room is set aside
            // for no more frames than the files have bytes, and the summary
            // grows past that if a file really holds more.
            std::int64_t bytes = 0;
            for (const auto& track : in.tracks) {
                bytes += std::max<std::int64_t>(0, QFileInfo(track->path).size());
            }
            search.summary.Reserve(std::min(in.frames, bytes));
        }
        std::vector<short> samples(static_cast<std::size_t>(kBlockFrames * channels));
        std::vector<std::uint8_t> bytes(samples.size() * 2);
        std::int64_t done = 0;
        for (Input* track = in.Next(); track != nullptr; track = in.Next()) {
            // Unlike Copy, this accepts a short block and asks again for the rest, as `left` drops
            // by what really came. Only a read that brings nothing, with frames still due, is an
            // error.
            const sf_count_t got =
                sf_readf_short(track->file.get(), samples.data(), std::min(in.left, kBlockFrames));
            if (got <= 0) {
                const bool error = sf_error(track->file.get()) != SF_ERR_NO_ERROR;
                throw EditFailed(
                    QString("cannot read '%1': %2")
                        .arg(Name(track->path),
                             error ? QString::fromLocal8Bit(sf_strerror(track->file.get()))
                                   : QString("it ends early")));
            }
            in.left -= got;
            const std::size_t n = static_cast<std::size_t>(got * channels);
            for (std::size_t i = 0; i < n; ++i) {
                // Written out low byte first whatever the machine's own order is: -2 is 0xFFFE and
                // becomes FE FF.
                const auto s = static_cast<std::uint16_t>(samples[i]);
                bytes[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
                bytes[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
            }
            search.finder->Feed(bytes.data(), n * 2);
            if (summarise) {
                search.summary.Append(bytes.data(), n * 2);
            }
            done += got;
            if (progress) {
                progress(done, in.frames);
            }
        }
        // Called once, after the last block of the whole run, and not at the end of each track,
        // where the sound may go on.
        search.finder->Finish();
    });
    // Drops what was found before the failure, so that half a search cannot be taken for a whole
    // one: with an error set, the finder is empty and the summary blank.
    if (!read) {
        search.finder.reset();
        search.summary = engine::PeakSummary();
        search.error = read.error;
    }
    return search;
}

} // namespace kavoth::trackedit
