#pragma once
// A cue sheet of one audio file: the source data, and where each track of the
// file starts, in CD frames of 1/75 s. Parse reads the sheets other programs
// write (quoted or bare values, CRLF, LF or CR line ends, a byte order mark,
// UTF-8 or Latin-1; REM, FLAGS, ISRC, PREGAP and the like are read past, and
// INDEX 00 and the indexes after 01 only checked), Text writes one as the
// splitter keeps a side whole, and Cuts turns the times into the file's
// sample frames.
//
// A CD frame is 588 samples at 44100 Hz but no whole number at most other
// rates, and the splitter's cuts fall between buffers, not on CD frames. So
// that a sheet still cuts exactly where the split did, Text adds this
// program's own REM lines where the INDEX alone cannot say it:
// KAVOTH_START_SAMPLE, the track's first sample frame, and KAVOTH_END_SAMPLE,
// one past its last when it does not run on to the next track or to the end
// of the file (the side's run-out is no track). Other programs skip them as any REM; a
// start mark whose INDEX was moved since (it no longer rounds to it) is left
// aside for the INDEX.
//
// Plain value type and functions; any thread.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kavoth::split {

// What is wrong with a sheet, and on which line (0: the sheet as a whole).
class CueError : public std::runtime_error {
public:
    CueError(int line, const QString& message)
        : std::runtime_error(message.toStdString()), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

struct CueTrack {
    int number = 0;
    int line = 0; // of its TRACK command
    QString title;
    QString performer;
    std::int64_t start = -1; // INDEX 01, in CD frames
    int startLine = 0;
    // Every INDEX of the track (00 and those after 01 too): each one must
    // lie inside the file.
    struct Index {
        int number = 0;
        std::int64_t time = 0; // CD frames
        int line = 0;
    };
    std::vector<Index> indexes;
    // This program's exact marks in sample frames, when the sheet has them.
    std::optional<std::int64_t> startSample;
    std::optional<std::int64_t> endSample;
    int endLine = 0;
};

// Where one track of the file lies, in sample frames: [start, end).
struct CueCut {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

struct CueSheet {
    static constexpr int kFramesPerSecond = 75;

    QString file; // as the FILE command names it
    int fileLine = 0;
    QString performer;
    QString title;
    QString date;
    QString genre;
    std::vector<CueTrack> tracks;

    // Throws CueError: a missing FILE, a second one, a TRACK or INDEX out of
    // place or out of order, a track without INDEX 01, a line that is no
    // command of a cue sheet.
    static CueSheet Parse(const QByteArray& bytes);

    // The sheet as UTF-8 text, for a file at `sampleRate`: each track's
    // INDEX 01 is its `start`, and the exact marks are written where they
    // are set and differ from what the INDEX gives back.
    QByteArray Text(int sampleRate) const;

    // Every track's place in a file of `frames` sample frames at
    // `sampleRate`: from its start to the next one's (or the end of the
    // file, or its own end mark). Throws CueError, naming the line, for an
    // index at or past the end of the file and an end mark outside its track.
    std::vector<CueCut> Cuts(int sampleRate, std::int64_t frames) const;

    // The nearest CD frame to a sample frame, and the nearest sample frame
    // to a CD frame.
    static std::int64_t FrameAt(std::int64_t sample, int sampleRate);
    static std::int64_t SampleAt(std::int64_t frame, int sampleRate);
    // mm:ss:ff of a time in CD frames.
    static QString Time(std::int64_t frame);
};

} // namespace kavoth::split
