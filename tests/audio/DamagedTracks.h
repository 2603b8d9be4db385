#pragma once
// Track files as other programs and damage leave them, with sizes in their
// headers that say more than the files hold, and what each reader of track
// files must make of them. Each reader is run on them in a process of its
// own with a time limit (RunBounded), so that one that loops, eats memory or
// crashes fails its test instead of stopping the run.

#include "audio/TrackFileWriter.h"
#include "audio/TrackTags.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavoth::audio::test {

// ---- Running a reader with a bound ------------------------------------------

// Whether a sanitizer, which reserves far more address space than it uses,
// runs the tests.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

struct BoundedRun {
    bool ended = false;  // the work returned within the time
    std::string failure; // else how it ended
    QByteArray out;      // what the work answered
};

// Runs `work` in a forked child, which has at most 1 GiB of address space
// beyond what it starts with (not under a sanitizer, which reserves far more
// itself), and answers what it returned. A child still running after
// `limit` is killed.
inline BoundedRun RunBounded(const std::function<QByteArray()>& work,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    BoundedRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.failure = std::string("no pipe: ") + std::strerror(errno);
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (!kSanitized) {
            unsigned long pages = 0;
            if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%lu", &pages) != 1) {
                    pages = 0;
                }
                std::fclose(statm);
            }
            if (pages > 0) {
                const rlim_t bytes =
                    pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
                const rlimit limitAs{bytes, bytes};
                ::setrlimit(RLIMIT_AS, &limitAs);
            }
        }
        // Whatever happens, the child goes no further than the work: it
        // never returns into the test run it was forked from.
        QByteArray out;
        try {
            out = work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            ::_exit(4);
        } catch (...) {
            ::_exit(4);
        }
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.constData() + done,
                                      static_cast<std::size_t>(out.size() - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ::_exit(3);
            }
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        run.failure = std::string("no child: ") + std::strerror(errno);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool late = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        pollfd readable{fds[0], POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            run.out.append(buffer, n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    if (late) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (late) {
        run.failure = "still running after " + std::to_string(limit.count()) + " ms";
    } else if (WIFSIGNALED(status)) {
        run.failure = std::string("ended by signal ") + ::strsignal(WTERMSIG(status));
    } else if (WEXITSTATUS(status) == 4) {
        run.failure = "ended by an exception (its text is on standard error)";
    } else if (WEXITSTATUS(status) != 0) {
        run.failure = "exited with status " + std::to_string(WEXITSTATUS(status));
    } else {
        run.ended = true;
    }
    return run;
}

// ---- The damaged files -------------------------------------------------------

// The sound of every file: 300 frames of 16-bit stereo, 44.1 kHz.
constexpr int kDamagedFrames = 300;

inline std::vector<short> DamagedSamples() {
    std::vector<short> samples(2 * kDamagedFrames);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<short>((static_cast<int>(i) * 977) % 60000 - 30000);
    }
    return samples;
}

struct DamagedTrack {
    const char* name;
    const char* suffix; // ".wav" or ".flac"
    QByteArray bytes;
    // The tags read from it before anything is written; none when reading
    // is refused.
    std::optional<TrackTags> tags;
    // Whether new tags are written into it; else they are refused and the
    // file stays as it was.
    bool taggable = false;
    // The frames of the sound the peak summary finds; -1 when it fails.
    std::int64_t frames = -1;
};

namespace damaged {

inline QByteArray Le(std::uint64_t v, int width) {
    QByteArray out;
    for (int i = 0; i < width; ++i) {
        out.append(static_cast<char>(v >> (8 * i)));
    }
    return out;
}

inline QByteArray Chunk(const char* id, const QByteArray& body) {
    QByteArray out = QByteArray(id, 4) + Le(static_cast<std::uint64_t>(body.size()), 4) + body;
    if (body.size() % 2 != 0) {
        out.append('\0');
    }
    return out;
}

inline QByteArray SampleBytes() {
    const std::vector<short> samples = DamagedSamples();
    return {reinterpret_cast<const char*>(samples.data()),
            static_cast<qsizetype>(samples.size() * sizeof(short))};
}

inline QByteArray Fmt() {
    return Chunk("fmt ",
                 Le(1, 2) + Le(2, 2) + Le(44100, 4) + Le(44100 * 4, 4) + Le(4, 2) + Le(16, 2));
}

// A RIFF file: `before` the data chunk, whose size field is `dataSize`
// (the samples' own size when none), then `after`; a RIFF size of
// `riffSize`, else the right one.
inline QByteArray Riff(std::optional<std::uint64_t> riffSize = {},
                       std::optional<std::uint64_t> dataSize = {}, const QByteArray& before = {},
                       const QByteArray& after = {}) {
    const QByteArray samples = SampleBytes();
    const QByteArray body = "WAVE" + Fmt() + before + "data" +
                            Le(dataSize.value_or(static_cast<std::uint64_t>(samples.size())), 4) +
                            samples + after;
    return "RIFF" + Le(riffSize.value_or(static_cast<std::uint64_t>(body.size())), 4) + body;
}

// An RF64 file whose ds64 chunk gives `riffSize` and `dataSize`, else the
// right ones.
inline QByteArray Rf64(std::optional<std::uint64_t> riffSize = {},
                       std::optional<std::uint64_t> dataSize = {}) {
    const QByteArray samples = SampleBytes();
    const QByteArray rest = Fmt() + "data" + Le(0xFFFFFFFF, 4) + samples;
    const auto fileSize = static_cast<std::uint64_t>(12 + 36 + rest.size());
    return "RF64" + Le(0xFFFFFFFF, 4) + "WAVE" + "ds64" + Le(28, 4) +
           Le(riffSize.value_or(fileSize - 8), 8) +
           Le(dataSize.value_or(static_cast<std::uint64_t>(samples.size())), 8) +
           Le(kDamagedFrames, 8) + Le(0, 4) + rest;
}

// The samples as the program's own FLAC writer stores them, written
// through `scratch`.
inline QByteArray Flac(const QString& scratch) {
    const int fd =
        ::open(QFile::encodeName(scratch).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto writer = TrackFileWriter::Open(fd, WaveFormat{2, 16, 44100}, TrackFileType::Flac);
    const QByteArray samples = SampleBytes();
    writer->write(samples.constData(), static_cast<std::size_t>(samples.size()));
    writer->close();
    QFile file(scratch);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The offset of the header of the FLAC metadata block of `type`.
inline qsizetype FlacBlock(const QByteArray& flac, int type) {
    for (qsizetype at = 4; at + 4 <= flac.size();) {
        const auto header = static_cast<std::uint8_t>(flac[at]);
        if ((header & 0x7f) == type) {
            return at;
        }
        if ((header & 0x80) != 0) {
            break;
        }
        at += 4 + ((static_cast<std::uint8_t>(flac[at + 1]) << 16) |
                   (static_cast<std::uint8_t>(flac[at + 2]) << 8) |
                   static_cast<std::uint8_t>(flac[at + 3]));
    }
    return -1;
}

} // namespace damaged

// The damaged files; `scratch` is a path where a FLAC file may be written.
inline std::vector<DamagedTrack> DamagedTracks(const QString& scratch) {
    using damaged::Chunk;
    using damaged::Le;
    using damaged::Rf64;
    using damaged::Riff;
    const TrackTags none;
    TrackTags old;
    old.title = "Old";
    std::vector<DamagedTrack> tracks;
    const auto add = [&](const char* name, QByteArray bytes, std::optional<TrackTags> tags,
                         bool taggable, std::int64_t frames, const char* suffix = ".wav") {
        tracks.push_back({name, suffix, std::move(bytes), std::move(tags), taggable, frames});
    };

    // Sizes that wrap: at + 8 + size past 2^64 lands before the chunk, back
    // at the ds64 chunk for the second. The data runs to the end of the
    // file, so no tags are found there and none can follow it; libsndfile
    // does not open these.
    add("RF64 data size 2^64 - 1", Rf64({}, ~std::uint64_t{0}), none, false, -1);
    add("RF64 data size wrapping to the ds64 chunk", Rf64({}, ~std::uint64_t{0} - 67), none, false,
        -1);
    // Past the end but not wrapping: the data is what the file holds.
    add("RF64 data size past the end", Rf64({}, std::uint64_t{1} << 62), none, false,
        kDamagedFrames);
    // The RIFF size means the end of the file, the tags go after the data
    // and the header is set right.
    add("RF64 RIFF size near 2^64", Rf64(~std::uint64_t{0} - 3), none, true, kDamagedFrames);
    add("RIFF size past the end", Riff(0xFFFFFFFF), none, true, kDamagedFrames);
    add("RIFF size 0", Riff(0), none, true, kDamagedFrames);
    add("RIFF and data sizes past the end", Riff(0xFFFFFFFF, 0xFFFFFFFF), none, false,
        kDamagedFrames);
    add("data size past the end", Riff({}, 0x7FFFFFF0), none, false, kDamagedFrames);
    // A chunk before the data that swallows the rest: there is no sound.
    add("chunk before the data past the end", Riff({}, {}, "bext" + Le(0x10000000, 4)),
        std::nullopt, false, -1);
    add("header cut inside the fmt chunk", Riff().left(30), std::nullopt, false, -1);
    add("RF64 header cut inside the ds64 chunk", Rf64().left(30), std::nullopt, false, -1);
    // The old tags are read as far as they go, and replaced.
    const QByteArray oldTitle("Old\0", 4);
    QByteArray longList = Riff({}, {}, {}, Chunk("LIST", "INFO" + Chunk("INAM", oldTitle)));
    longList.replace(longList.size() - 20, 4, Le(0x100000, 4));
    add("LIST chunk past the end", longList, old, true, kDamagedFrames);
    add("INFO text past its list",
        Riff({}, {}, {},
             "LIST" + Le(4 + 8 + 4, 4) + "INFO" + "INAM" + Le(0x7FFFFFFF, 4) + oldTitle),
        old, true, kDamagedFrames);
    // An odd chunk at the end whose pad byte the RIFF size counts but the
    // file lacks: the pad byte is written before the tags.
    add("odd chunk at the end without its pad byte",
        Riff(static_cast<std::uint64_t>(Riff().size() - 8 + 8 + 4), {}, {},
             "junk" + Le(3, 4) + "abc"),
        none, true, kDamagedFrames);
    // Silence after a data chunk of size 0 walks as thousands of empty
    // chunks: taken for damage rather than walked.
    const QByteArray silence =
        "WAVE" + damaged::Fmt() + "data" + Le(0, 4) + QByteArray(8 * (kMaxChunks + 10), '\0');
    add("empty chunks past the data",
        "RIFF" + Le(static_cast<std::uint64_t>(silence.size()), 4) + silence, std::nullopt, false,
        0);

    const QByteArray flac = damaged::Flac(scratch);
    // STREAMINFO's 36-bit sample count at its most: the summary must not
    // set aside room for it.
    QByteArray manySamples = flac;
    const qsizetype streamInfo = damaged::FlacBlock(flac, 0);
    manySamples[streamInfo + 4 + 13] = static_cast<char>(manySamples[streamInfo + 4 + 13] | 0x0f);
    manySamples.replace(streamInfo + 4 + 14, 4, QByteArray(4, '\xff'));
    add("FLAC sample count 2^36 - 1", manySamples, none, true, kDamagedFrames, ".flac");
    // The padding said to run 16 MB, past the end of the file.
    QByteArray longPadding = flac;
    const qsizetype padding = damaged::FlacBlock(flac, 1);
    longPadding.replace(padding + 1, 3, QByteArray(3, '\xff'));
    add("FLAC padding past the end", longPadding, std::nullopt, false, -1, ".flac");
    // STREAMINFO marked as padding: libFLAC takes the file as it is, and
    // would write its edit over the blocks it misreads.
    QByteArray noStreamInfo = flac;
    noStreamInfo[streamInfo] = static_cast<char>((noStreamInfo[streamInfo] & 0x80) | 1);
    add("FLAC without STREAMINFO", noStreamInfo, std::nullopt, false, -1, ".flac");
    return tracks;
}

// A text of the tags to compare, one line each.
inline QByteArray TagLines(const TrackTags& tags) {
    return QByteArray::fromStdString(tags.artist + "\n" + tags.album + "\n" + tags.year + "\n" +
                                     tags.genre + "\n" + tags.title + "\n");
}

} // namespace kavoth::audio::test
