#include "SplitJob.h"

#include "CueSheetFile.h"
#include "QuietTrackWatch.h"
#include "TrackWriter.h"
#include "audio/SndFile.h"
#include "engine/PauseFinder.h"
#include "engine/RecordingCounters.h"
#include "engine/RecordingLoop.h"
#include "engine/RecordingSession.h"
#include "engine/TrackSink.h"
#include "playlist/M3UFile.h"
#include "playlist/TM3UData.h"
#include "playlist/TM3UList.h"

#include <QDir>
#include <QFileInfo>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace kavoth::split {

namespace {

// Reads and writes move this much at a time; the rules still see one
// recorder-sized buffer after the other.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// Files written under temporary names; whatever is still listed when the
// run ends without committing is removed.
class PendingFiles {
public:
    PendingFiles() = default;
    PendingFiles(const PendingFiles&) = delete;
    PendingFiles& operator=(const PendingFiles&) = delete;
    // Commit takes a file off the list once it has its own name, so this removes only those still
    // under a temporary one.
    ~PendingFiles() {
        for (const auto& [temp, final] : files_) {
            QFile::remove(temp);
        }
    }

    // Call this before the file is created, so that a failure while opening or writing it still
    // gets it removed.
    void Add(const QString& temp, const QString& final) { files_.emplace_back(temp, final); }

    // The file that was to get the name `final` is not wanted after all.
    void Discard(const QString& final) {
        for (auto it = files_.begin(); it != files_.end(); ++it) {
            if (it->second == final) {
                QFile::remove(it->first);
                files_.erase(it);
                return;
            }
        }
    }

    // Looks at all the names before Commit touches the first, because a file that has been given
    // its name is not taken back when a later one fails.
    void CheckFree(bool overwrite) const {
        if (overwrite) {
            return;
        }
        for (const auto& [temp, final] : files_) {
            if (QFileInfo::exists(final)) {
                throw SplitError(
                    kExitExists,
                    QString("'%1' exists already; --overwrite replaces it").arg(final));
            }
        }
    }

    // Gives every file its own name. Without overwrite a name taken in the
    // meantime is not replaced: the hard link fails on it.
    void Commit(bool overwrite) {
        // Works from the front in the order of Add, so the playlist, added last, appears after the
        // tracks it lists. The pair is copied because the entry is erased at the end of the round.
        while (!files_.empty()) {
            const auto [temp, final] = files_.front();
            const QByteArray from = temp.toLocal8Bit();
            const QByteArray to = final.toLocal8Bit();
            bool done = false;
            if (!overwrite) {
                // Unlike rename, link refuses a name that exists. On success the file has two
                // names for a moment, and the unlink drops the temporary one.
                if (::link(from.constData(), to.constData()) == 0) {
                    ::unlink(from.constData());
                    done = true;
                } else if (errno == EEXIST) {
                    throw SplitError(
                        kExitExists,
                        QString("'%1' exists already; --overwrite replaces it").arg(final));
                } else if (QFileInfo::exists(final)) {
                    throw SplitError(
                        kExitExists,
                        QString("'%1' exists already; --overwrite replaces it").arg(final));
                }
            }
            // Reached with overwrite, where rename replaces the old file in one step, or when link
            // failed for a reason other than a taken name, such as a file system without hard
            // links.
            if (!done && std::rename(from.constData(), to.constData()) != 0) {
                throw SplitError(kExitOutput, QString("cannot name the file '%1'").arg(final));
            }
            files_.erase(files_.begin());
        }
    }

private:
    std::vector<std::pair<QString, QString>> files_;
};

// The folders a run makes for its output are removed again, innermost
// first and only while empty, unless the run completes.
class CreatedFolders {
public:
    // Must run before the folders are made, since it notes those missing at this moment. With /a
    // present and /a/b/c asked for, made_ becomes /a/b/c, /a/b, which is also the order in which
    // they can be removed.
    explicit CreatedFolders(const QString& path) {
        QString dir = QDir::cleanPath(QDir(path).absolutePath());
        while (!QFileInfo::exists(dir)) {
            made_.push_back(dir);
            const QString parent = QFileInfo(dir).path();
            // The root is its own parent, so the walk up ends here at the latest.
            if (parent == dir) {
                break;
            }
            dir = parent;
        }
    }
    CreatedFolders(const CreatedFolders&) = delete;
    CreatedFolders& operator=(const CreatedFolders&) = delete;
    ~CreatedFolders() {
        if (!kept_) {
            for (const QString& dir : made_) {
                // rmdir refuses a folder that is not empty, so files in it stay.
                QDir().rmdir(dir);
            }
        }
    }
    void Keep() { kept_ = true; }

private:
    std::vector<QString> made_;
    bool kept_ = false;
};

// A hidden name beside `final` that nothing holds yet (a run killed earlier
// may have left one behind); the file is then created exclusively under it.
QString TempPathFor(const QString& final) {
    const QFileInfo info(final);
    static unsigned serial = 0;
    for (;;) {
        const QString temp = info.path() + "/." + info.fileName() +
                             QString(".kavoth-split-%1-%2").arg(::getpid()).arg(serial++);
        const QFileInfo taken(temp);
        // exists() follows links and answers false for a dangling one, so links are asked about
        // separately.
        if (!taken.exists() && !taken.isSymLink()) {
            return temp;
        }
    }
}

int SampleBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    default:
        return 0;
    }
}

// The samples as the rules and the track files take them: 16 or 24-bit
// signed little-endian (24 packed in three bytes), or 8-bit unsigned with
// silence at 128.
class BlockReader {
public:
    BlockReader(SNDFILE* file, const QString& name, int channels, int bits,
                std::int64_t blockFrames)
        : file_(file), name_(name), channels_(channels), bits_(bits), blockFrames_(blockFrames),
          samples_(bits == 24 ? 0 : static_cast<std::size_t>(blockFrames * channels)),
          samples24_(bits == 24 ? static_cast<std::size_t>(blockFrames * channels) : 0),
          bytes_(bits == 8 ? samples_.size() : 3 * samples24_.size()) {}

    // The next block's frames, 0 at the end of the input; `data` then points
    // at their bytes, valid until the next call.
    std::int64_t Read(std::uint8_t*& data) {
        const sf_count_t got = bits_ == 24 ? sf_readf_int(file_, samples24_.data(), blockFrames_)
                                           : sf_readf_short(file_, samples_.data(), blockFrames_);
        if (got <= 0) {
            if (sf_error(file_) != SF_ERR_NO_ERROR) {
                throw SplitError(
                    kExitFailed,
                    QString("cannot read '%1': %2").arg(name_, QString(sf_strerror(file_))));
            }
            return 0;
        }
        const std::size_t n = static_cast<std::size_t>(got) * channels_;
        if (bits_ == 24) {
            // libsndfile widens 24-bit samples by 8 bits.
            std::uint8_t* out = bytes_.data();
            for (std::size_t i = 0; i < n; ++i) {
                const auto u = static_cast<std::uint32_t>(samples24_[i]);
                out[3 * i] = static_cast<std::uint8_t>(u >> 8);
                out[3 * i + 1] = static_cast<std::uint8_t>(u >> 16);
                out[3 * i + 2] = static_cast<std::uint8_t>(u >> 24);
            }
            data = out;
            return got;
        }
        if (bits_ == 8) {
            // libsndfile widens 8-bit samples by a left shift; the rules and
            // the track file take them unsigned, silence at 128.
            for (std::size_t i = 0; i < n; ++i) {
                bytes_[i] = static_cast<std::uint8_t>((samples_[i] >> 8) + 128);
            }
            data = bytes_.data();
            return got;
        }
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < n; ++i) {
                const auto u = static_cast<std::uint16_t>(samples_[i]);
                samples_[i] = static_cast<short>(static_cast<std::uint16_t>((u >> 8) | (u << 8)));
            }
        }
        data = reinterpret_cast<std::uint8_t*>(samples_.data());
        return got;
    }

    // Back to the first frame, for a second pass.
    void Rewind() {
        if (sf_seek(file_, 0, SEEK_SET) != 0) {
            throw SplitError(kExitFailed, QString("cannot read '%1' a second time: %2")
                                              .arg(name_, QString(sf_strerror(file_))));
        }
    }

private:
    SNDFILE* file_;
    QString name_;
    int channels_;
    int bits_;
    sf_count_t blockFrames_;
    std::vector<short> samples_;
    std::vector<int> samples24_;
    std::vector<std::uint8_t> bytes_; // the 8 or 24-bit samples as the rules take them
};

// The source data as the tags of a track file; its title is the file name
// without the extension unless a cue sheet gives one.
audio::TrackTags TagsFor(const SplitConfig& config, const QString& fileName,
                         const QString& title = {}, const QString& performer = {}) {
    audio::TrackTags tags;
    tags.artist = (performer.isEmpty() ? config.artist : performer).toStdString();
    tags.album = config.album.toStdString();
    tags.genre = config.genre.toStdString();
    tags.year = config.year > 0 ? std::to_string(config.year) : std::string();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    tags.title = title.isEmpty() ? (dot > 0 ? fileName.left(dot) : fileName).toStdString()
                                 : title.toStdString();
    return tags;
}

// A track whose place in the input is known beforehand: [start, end).
struct Segment {
    std::int64_t start = 0;
    std::int64_t end = 0;
    QString title;     // empty: the file name's
    QString performer; // empty: the artist's
};

// Copies the segments of the input frame for frame into track files, read
// from the input's first frame on. `progress` gets the input position.
void CopyTracks(const SplitConfig& config, BlockReader& reader, TrackWriter& writer,
                PendingFiles& pending, const QString& outputDir, int frameBytes,
                const std::vector<Segment>& segments, SplitOutcome& outcome,
                const std::function<void(std::int64_t)>& progress) {
    std::int32_t counter = config.firstTrack;
    TrackInfo track;
    std::size_t index = 0;
    std::int64_t position = 0;
    std::uint8_t* data = nullptr;
    try {
        while (index < segments.size()) {
            const std::int64_t got = reader.Read(data);
            if (got == 0) {
                break;
            }
            const std::int64_t blockStart = position;
            position += got;
            while (index < segments.size()) {
                const Segment& segment = segments[index];
                const std::int64_t from = std::max(blockStart, segment.start);
                const std::int64_t to = std::min(position, segment.end);
                if (from < to) {
                    if (!writer.IsOpen()) {
                        track = TrackInfo{};
                        track.counter = counter;
                        track.fileName =
                            SplitJob::TrackFileName(config.name, counter, config.format);
                        track.path = outputDir + "/" + track.fileName;
                        track.startFrame = segment.start;
                        const QString temp = TempPathFor(track.path);
                        pending.Add(temp, track.path);
                        writer.Open(temp, TagsFor(config, track.fileName, segment.title,
                                                  segment.performer));
                    }
                    writer.Write(data + (from - blockStart) * frameBytes,
                                 static_cast<std::size_t>((to - from) * frameBytes));
                    track.spanFrames += to - from;
                    track.framesWritten += to - from;
                }
                if (segment.end > position) {
                    break;
                }
                writer.Close();
                outcome.tracks.push_back(track);
                counter = engine::NextTrackCounter(counter);
                ++index;
            }
            if (progress) {
                progress(position);
            }
        }
    } catch (const SplitError&) {
        throw;
    } catch (const std::exception& error) {
        throw SplitError(kExitFailed, QString::fromStdString(error.what()));
    }
    if (index != segments.size()) {
        throw SplitError(kExitFailed,
                         QString("'%1' changed while it was being split").arg(config.input));
    }
    outcome.endFrame = segments.empty() ? 0 : segments.back().end;
}

// Splits the input into exactly config.tracks tracks: a first pass finds
// the pauses by the rules' noise gate, time gate and minimum length, a
// second copies the input frame for frame into the tracks, cut at the
// quietest moments of the longest pauses (unless only a cue sheet of them
// is wanted). Nothing is written when there are too few pauses.
void WriteCountedTracks(const SplitConfig& config, BlockReader& reader, TrackWriter& writer,
                        PendingFiles& pending, const QString& outputDir,
                        const engine::SampleLayout& layout, SplitOutcome& outcome,
                        const SplitJob::Progress& progress) {
    const std::int64_t total = outcome.inputFrames;
    const int frameBytes = layout.bytesPerFrame();
    engine::PauseFinder finder(config.split, layout, outcome.sampleRate, config.bufferBytes);
    std::uint8_t* data = nullptr;
    std::int64_t position = 0;
    const bool sheetOnly = config.cue == CueMode::Write;
    while (const std::int64_t got = reader.Read(data)) {
        finder.Feed(data, static_cast<std::size_t>(got * frameBytes));
        position += got;
        if (progress) {
            progress(position, sheetOnly ? total : 2 * total);
        }
    }
    finder.Finish();
    const std::int64_t frames = position;

    const std::vector<engine::Pause> cuts = finder.BestCuts(config.tracks);
    if (static_cast<int>(cuts.size()) < config.tracks - 1) {
        throw SplitError(kExitPauses,
                         QString("%1 tracks need %2 pauses, but only %3 were found in '%4'; "
                                 "nothing was written (a higher --noise-gate, a shorter "
                                 "--time-gate or --min-sec may find more)")
                             .arg(config.tracks)
                             .arg(config.tracks - 1)
                             .arg(cuts.size())
                             .arg(config.input));
    }
    std::vector<Segment> segments;
    std::int64_t start = 0;
    for (const engine::Pause& pause : cuts) {
        segments.push_back({start, pause.cutFrame, {}, {}});
        start = pause.cutFrame;
    }
    segments.push_back({start, frames, {}, {}});

    if (sheetOnly) {
        std::int32_t counter = config.firstTrack;
        for (const Segment& segment : segments) {
            TrackInfo track;
            track.counter = counter;
            track.fileName = SplitJob::TrackFileName(config.name, counter, config.format);
            track.startFrame = segment.start;
            track.spanFrames = track.framesWritten = segment.end - segment.start;
            outcome.tracks.push_back(track);
            counter = engine::NextTrackCounter(counter);
        }
        outcome.endFrame = frames;
        return;
    }
    reader.Rewind();
    CopyTracks(config, reader, writer, pending, outputDir, frameBytes, segments, outcome,
               [&](std::int64_t done) {
                   if (progress) {
                       progress(total + std::min(done, total), 2 * total);
                   }
               });
}

// The tracks the recording session cuts the input into, as files: a track's
// file is created with its first written byte, so a track that receives
// nothing (Auto Start waiting at the end of the input) gets none. Each track
// follows the one before it, as rows do in the recorder's track list.
class TrackFiles final : public engine::TrackSink {
public:
    TrackFiles(const SplitConfig& config, const QString& outputDir,
               engine::RecordingSession& session, TrackWriter& writer, PendingFiles& pending,
               SplitOutcome& outcome, const engine::SampleLayout& layout, int sampleRate)
        : config_(config), outputDir_(outputDir), session_(session), writer_(writer),
          pending_(pending), outcome_(outcome), layout_(layout), sampleRate_(sampleRate),
          bytesPerSecond_(sampleRate * layout.bytesPerFrame()) {}

    // The running track starts at the input position as it is now.
    void Start() {
        track_ = TrackInfo{};
        track_.counter = session_.TrackCounter();
        track_.startFrame = position_;
        bytesWritten_ = 0;
        quiet_.Start(config_.split);
        session_.SetPreRoll(config_.preRollMs, layout_, sampleRate_);
        previous_ = session_.TrackStarted(bytesPerSecond_, previous_);
    }

    // The next buffer covers `frames` more of the input.
    void Advance(std::int64_t frames) {
        position_ += frames;
        track_.spanFrames += frames;
    }

    // The running track is over: its file is closed and listed.
    void Finish() {
        if (writer_.IsOpen()) {
            try {
                writer_.Close();
            } catch (const std::exception& error) {
                throw SplitError(kExitFailed, QString::fromStdString(error.what()));
            }
        }
        if (track_.framesWritten > 0) {
            outcome_.tracks.push_back(track_);
        }
    }

    // The input has ended inside the running track. A track that follows
    // another, was quiet throughout and is shorter than the minimum length
    // is the side's run-out: its file is removed and it is no track.
    void FinishLast() {
        const bool runOut = !outcome_.tracks.empty() && quiet_.Quiet() &&
                            track_.spanFrames < std::int64_t{config_.split.minSec} * sampleRate_;
        if (!runOut) {
            Finish();
            return;
        }
        if (writer_.IsOpen()) {
            writer_.Abandon();
            pending_.Discard(track_.path);
        }
        outcome_.runOutFrames = track_.spanFrames;
    }

    std::int64_t Position() const { return position_; }

    void Write(engine::ByteSpan bytes) override {
        if (config_.cue == CueMode::Write) {
            // Only a cue sheet of the tracks is written: their names give
            // the sheet's titles.
            if (bytesWritten_ == 0) {
                track_.fileName =
                    SplitJob::TrackFileName(config_.name, track_.counter, config_.format);
            }
            bytesWritten_ += bytes.bytes;
            track_.framesWritten = bytesWritten_ / layout_.bytesPerFrame();
            return;
        }
        try {
            if (!writer_.IsOpen()) {
                track_.fileName =
                    SplitJob::TrackFileName(config_.name, track_.counter, config_.format);
                track_.path = outputDir_ + "/" + track_.fileName;
                const QString temp = TempPathFor(track_.path);
                pending_.Add(temp, track_.path);
                writer_.Open(temp, TagsFor(config_, track_.fileName));
            }
            writer_.Write(bytes.data, static_cast<std::size_t>(bytes.bytes));
        } catch (const std::exception& error) {
            throw SplitError(kExitFailed, QString::fromStdString(error.what()));
        }
        bytesWritten_ += bytes.bytes;
        track_.framesWritten = bytesWritten_ / layout_.bytesPerFrame();
    }

    void Show(const engine::BufferAction& /*action*/) override { quiet_.Add(session_.Levels()); }

    bool EndTrack() override {
        Finish();
        return true;
    }

    // The next track starts right after the buffer that ended the last one.
    void StartNextTrack() override {
        session_.Record();
        Start();
    }

private:
    const SplitConfig& config_;
    const QString& outputDir_;
    engine::RecordingSession& session_;
    TrackWriter& writer_;
    PendingFiles& pending_;
    SplitOutcome& outcome_;
    engine::SampleLayout layout_;
    int sampleRate_;
    std::int32_t bytesPerSecond_;
    TrackInfo track_;
    QuietTrackWatch quiet_;
    std::int64_t bytesWritten_ = 0;
    std::int64_t position_ = 0;
    std::optional<engine::TrackId> previous_;
};

// Creates `path`, which must not exist yet, with `bytes` in it.
void WriteFile(const QString& path, const QByteArray& bytes, const QString& shownAs) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        throw SplitError(kExitOutput,
                         QString("cannot write '%1': %2").arg(shownAs, file.errorString()));
    }
}

} // namespace

// The number has at least three digits: 7 gives Track007 with an empty name, and 1234 gives
// Track1234.
QString SplitJob::TrackFileName(const QString& name, std::int32_t counter,
                                audio::TrackFileType format) {
    const QString base = name.isEmpty() ? QString("Track") : name;
    QString result = base + QString::asprintf("%.3d", counter);
    const QString extension = QString::fromLatin1(audio::TrackFileExtension(format));
    if (!result.endsWith(extension)) {
        result += extension;
    }
    return result;
}

SplitOutcome SplitJob::Run(const Progress& progress) {
    // Cutting by a sheet takes the input and the source data it names, where
    // the command line gives none.
    SplitConfig config = config_;
    std::optional<CueSheet> sheet;
    if (config.cue == CueMode::Cut) {
        sheet = CueSheetFile::Read(config.cueSheet);
        if (config.input.isEmpty()) {
            config.input = QFileInfo(sheet->file).isAbsolute()
                               ? sheet->file
                               : QFileInfo(config.cueSheet).absolutePath() + "/" + sheet->file;
        }
        CueSheetFile::TakeSourceData(*sheet, config);
    }

    SF_INFO info{};
    audio::SndFile input(config.input.toLocal8Bit().constData(), SFM_READ, info);
    if (!input) {
        throw SplitError(kExitInput,
                         QString("cannot read '%1': %2").arg(config.input, QString(input.error())));
    }
    const int bits = SampleBits(info.format);
    if (bits == 0 || info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
        throw SplitError(kExitInput,
                         QString("'%1' is not supported: only 8, 16 or 24-bit PCM, mono or stereo, "
                                 "can be split")
                             .arg(config.input));
    }
    const engine::SampleLayout layout{info.channels, bits};
    const int frameBytes = layout.bytesPerFrame();
    if (!config.bufferBytesGiven) {
        config.bufferBytes = std::max(config.bufferBytes / frameBytes, 1) * frameBytes;
    }
    if (config.bufferBytes % frameBytes != 0) {
        throw SplitError(
            kExitUsage,
            QString("--buffer-size must be a whole number of frames of %1 bytes").arg(frameBytes));
    }

    std::vector<Segment> segments;
    if (sheet) {
        if (info.frames == SF_COUNT_MAX) {
            throw SplitError(kExitInput,
                             QString("the length of '%1' is not known; it cannot be cut by a "
                                     "cue sheet")
                                 .arg(config.input));
        }
        try {
            const std::vector<CueCut> cuts = sheet->Cuts(info.samplerate, info.frames);
            for (std::size_t i = 0; i < cuts.size(); ++i) {
                segments.push_back({cuts[i].start, cuts[i].end, sheet->tracks[i].title,
                                    sheet->tracks[i].performer});
            }
        } catch (const CueError& error) {
            throw CueSheetFile::Error(config.cueSheet, error);
        }
    }

    // A sheet goes beside the input; tracks and the playlist into the
    // output folder, made for them.
    std::optional<CreatedFolders> createdFolders;
    QString outputDir;
    QString playlistPath;
    QString sheetPath;
    if (config.cue == CueMode::Write) {
        const QFileInfo in(config.input);
        sheetPath = in.absolutePath() + "/" + in.completeBaseName() + ".cue";
        if (!config.overwrite &&
            (QFileInfo::exists(sheetPath) || QFileInfo(sheetPath).isSymLink())) {
            throw SplitError(
                kExitExists,
                QString("'%1' exists already; --overwrite replaces it").arg(sheetPath));
        }
    } else {
        createdFolders.emplace(config.outputDir);
        if (!QDir().mkpath(config.outputDir) || !QFileInfo(config.outputDir).isDir() ||
            !QFileInfo(config.outputDir).isWritable()) {
            throw SplitError(kExitOutput,
                             QString("cannot make the output folder '%1'").arg(config.outputDir));
        }
        outputDir = QDir(config.outputDir).absolutePath();
        if (config.writePlaylist) {
            playlistPath =
                config.playlist.isEmpty()
                    ? outputDir + "/" + QFileInfo(config.input).completeBaseName() + ".m3u"
                    : QFileInfo(config.playlist).absoluteFilePath();
        }
        // Fail before the long work when a name is plainly taken.
        if (!config.overwrite) {
            for (const QString& path :
                 {outputDir + "/" + TrackFileName(config.name, config.firstTrack, config.format),
                  playlistPath}) {
                if (!path.isEmpty() && QFileInfo::exists(path)) {
                    throw SplitError(
                        kExitExists,
                        QString("'%1' exists already; --overwrite replaces it").arg(path));
                }
            }
        }
    }

    SplitOutcome outcome;
    outcome.input = config.input;
    outcome.sampleRate = info.samplerate;
    outcome.channels = info.channels;
    outcome.bits = bits;
    outcome.inputFrames = info.frames == SF_COUNT_MAX ? 0 : info.frames;

    PendingFiles pending;
    TrackWriter writer(info.samplerate, info.channels, bits, kBlockBytes, config.format);

    const std::int64_t bufferFrames = config.bufferBytes / frameBytes;
    const std::int64_t blockFrames =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(kBlockBytes) / config.bufferBytes) *
        bufferFrames;
    BlockReader reader(input.get(), config.input, info.channels, bits, blockFrames);

    // The tracks completed, the playlist or the sheet, then every file
    // under its own name.
    const auto complete = [&]() {
        try {
            writer.WaitUntilCompleted();
        } catch (const std::exception& error) {
            throw SplitError(kExitFailed, QString::fromStdString(error.what()));
        }
        if (config.cue == CueMode::Write) {
            if (outcome.tracks.empty()) {
                // A sheet without a track is none; an empty input gets none,
                // as it gets no playlist.
                return outcome;
            }
            const QString temp = TempPathFor(sheetPath);
            pending.Add(temp, sheetPath);
            WriteFile(temp, CueSheetFile::Of(config, outcome).Text(outcome.sampleRate), sheetPath);
            outcome.sheetPath = sheetPath;
        } else if (config.writePlaylist && !outcome.tracks.empty()) {
            QStringList lines;
            TM3UList entries;
            for (const TrackInfo& t : outcome.tracks) {
                lines << t.path;
                entries.Add(std::make_unique<TM3UData>(config.artist, config.album, outputDir,
                                                       t.fileName, false,
                                                       QString::number(config.year), QString(),
                                                       QString(), config.genre, t.path, false));
            }
            const QString temp = TempPathFor(playlistPath);
            pending.Add(temp, playlistPath);
            try {
                M3UFile::SaveRange(temp, lines, entries, 0, static_cast<int>(lines.size()) - 1,
                                   true);
            } catch (const std::exception&) {
                throw SplitError(kExitOutput,
                                 QString("cannot write the playlist '%1'").arg(playlistPath));
            }
            outcome.playlistPath = playlistPath;
        }

        pending.CheckFree(config.overwrite);
        pending.Commit(config.overwrite);
        if (createdFolders) {
            createdFolders->Keep();
        }
        return outcome;
    };

    if (sheet) {
        CopyTracks(config, reader, writer, pending, outputDir, frameBytes, segments, outcome,
                   [&](std::int64_t done) {
                       if (progress) {
                           progress(done, outcome.inputFrames);
                       }
                   });
        return complete();
    }
    if (config.tracks > 0) {
        WriteCountedTracks(config, reader, writer, pending, outputDir, layout, outcome, progress);
        return complete();
    }

    const engine::SplitSettings settings = config.split;
    // The first track takes the configured number as it is; the ones after
    // it count on as Record counts them.
    engine::RecordingSession session;
    session.SetTrackCounter(config.firstTrack);
    engine::RecordingLoop loop(session);
    TrackFiles files(config, outputDir, session, writer, pending, outcome, layout, info.samplerate);
    files.Start();

    bool ended = false;
    while (!ended) {
        std::uint8_t* data = nullptr;
        const std::int64_t got = reader.Read(data);
        if (got == 0) {
            break;
        }

        for (std::int64_t done = 0; done < got && !ended;) {
            const std::int64_t frames = std::min<std::int64_t>(bufferFrames, got - done);
            std::uint8_t* buffer = data + done * frameBytes;
            done += frames;
            files.Advance(frames);
            const engine::BufferAction action =
                loop.Feed(files, buffer, static_cast<int>(frames * frameBytes), layout, settings);
            if (action.track == engine::TrackStep::End) {
                outcome.sourceRanOut = true;
                ended = true;
            }
        }
        if (progress) {
            progress(files.Position(), outcome.inputFrames);
        }
    }
    if (!ended) {
        files.FinishLast();
    }
    outcome.endFrame = files.Position();

    return complete();
}

} // namespace kavoth::split
