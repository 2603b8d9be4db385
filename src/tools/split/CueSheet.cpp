/*
 * Reads a cue sheet into a list of tracks, works out which samples each track covers, and writes a
 * sheet back as text. Parse walks the lines once, gives each command to the sheet or to the latest
 * TRACK, and throws CueError at the first thing it cannot accept. Times stay in CD frames until
 * Cuts or Text is given a sample rate; FrameAt and SampleAt do the conversions for both, so a
 * written sheet reads back to the same cuts. Cuts relies on the track order that Parse has
 * checked, so tracks filled in by other code must already have rising starts.
 */
#include "CueSheet.h"

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

namespace kavoth::split {

namespace {

// Parse compares both marks with an upper-cased word, so they must stay in capitals.
constexpr char kStartMark[] = "KAVOTH_START_SAMPLE";
constexpr char kEndMark[] = "KAVOTH_END_SAMPLE";

// Commands of the cue sheet format and of its CD-TEXT extensions that say
// nothing about where the tracks lie.
const QStringList kIgnored = {"CATALOG",   "CDTEXTFILE", "FLAGS",      "ISRC",
                              "PREGAP",    "POSTGAP",    "SONGWRITER", "ARRANGER",
                              "COMPOSER",  "MESSAGE",    "DISC_ID",    "GENRE",
                              "TOC_INFO1", "TOC_INFO2",  "UPC_EAN",    "SIZE_INFO"};

// The types a FILE command may end in; BINARY and MOTOROLA are raw CD data.
const QStringList kAudioTypes = {"WAVE", "WAV", "AIFF", "MP3", "FLAC"};
const QStringList kRawTypes = {"BINARY", "MOTOROLA"};

// A byte order mark settles the encoding. Without one UTF-8 is tried first, because Latin-1
// accepts any bytes and could never be ruled out: C3 A9 reads as one UTF-8 letter, while a lone E9
// before a space is an error there and turns the whole sheet to Latin-1.
QString Decode(const QByteArray& bytes) {
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The words of a line; a quoted one keeps its spaces and loses its quotes.
struct Words {
    QStringList words;
    // Runs parallel to `words`. Parse needs it for FILE, where a quoted name and a bare one end
    // differently.
    std::vector<bool> quoted; // per word
};

// A quote opens a value only at the start of a word, so the one in 7" is kept as a character.
// TITLE "A B" gives the two words TITLE and A B, and an empty pair of quotes gives an empty word.
Words Split(const QString& line, int number) {
    Words result;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && line[i].isSpace()) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        if (line[i] == u'"') {
            const qsizetype close = line.indexOf(u'"', i + 1);
            if (close < 0) {
                throw CueError(number, "a quote is not closed");
            }
            result.words << line.mid(i + 1, close - i - 1);
            result.quoted.push_back(true);
            i = close + 1;
            continue;
        }
        const qsizetype from = i;
        while (i < n && !line[i].isSpace()) {
            ++i;
        }
        result.words << line.mid(from, i - from);
        result.quoted.push_back(false);
    }
    return result;
}

// A text value: the one word (quoted or not), or the words of the rest of the
// line one space apart.
QString Value(const Words& w, qsizetype from) {
    // A single word is returned untouched, with any inner spaces it had in quotes. Bare words lose
    // their spacing, so TITLE Blue   Sky gives "Blue Sky". When nothing follows the command the
    // result is empty.
    if (w.words.size() == from + 1) {
        return w.words[from];
    }
    return w.words.mid(from).join(u' ');
}

std::optional<std::int64_t> Number(const QString& text) {
    // Fifteen digits keep the value far enough below the 64-bit limit that FrameAt can still
    // multiply it by 150. Signs are refused, so no negative number gets in.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,15}$"));
    if (!digits.match(text).hasMatch()) {
        return std::nullopt;
    }
    return text.toLongLong();
}

// mm:ss:ff, the minutes of any length.
std::optional<std::int64_t> ParseTime(const QString& text) {
    static const QRegularExpression time(QStringLiteral("^(\\d{1,6}):(\\d{1,2}):(\\d{1,2})$"));
    const QRegularExpressionMatch m = time.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const std::int64_t seconds = m.captured(2).toInt();
    const std::int64_t frames = m.captured(3).toInt();
    // Two digits could say up to 99, so the ranges are checked apart from the pattern. 03:25:40
    // becomes (3 * 60 + 25) * 75 + 40 = 15415, while 03:60:00 is refused.
    if (seconds >= 60 || frames >= CueSheet::kFramesPerSecond) {
        return std::nullopt;
    }
    return (m.captured(1).toLongLong() * 60 + seconds) * CueSheet::kFramesPerSecond + frames;
}

// A value as Text writes it: quoted, without the quotes and line breaks a
// cue sheet cannot hold.
QString Quoted(QString value) {
    // Split ends a quoted value at the next quote and knows no escape, so a quote inside would cut
    // the value short when the sheet is read again.
    value.replace(u'"', u'\'');
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return u'"' + value + u'"';
}

} // namespace

std::int64_t CueSheet::FrameAt(std::int64_t sample, int sampleRate) {
    // Rounds to the nearest frame in whole numbers by adding half the divisor. At 44100 Hz sample
    // 1000 gives (150000 + 44100) / 88200 = 2. The sample must not be negative, as division rounds
    // towards zero, and the rate must not be 0.
    return (2 * sample * kFramesPerSecond + sampleRate) / (2 * std::int64_t{sampleRate});
}

std::int64_t CueSheet::SampleAt(std::int64_t frame, int sampleRate) {
    // The same rounding the other way. At 32000 Hz frame 1 is 426.67 samples and gives 64075 / 150
    // = 427, which FrameAt turns back into 1.
    return (2 * frame * sampleRate + kFramesPerSecond) / (2 * kFramesPerSecond);
}

QString CueSheet::Time(std::int64_t frame) {
    // The reverse of ParseTime: 15415 gives 03:25:40. Minutes above 99 simply take more digits.
    return QString::asprintf("%02lld:%02lld:%02lld",
                             static_cast<long long>(frame / (60 * kFramesPerSecond)),
                             static_cast<long long>(frame / kFramesPerSecond % 60),
                             static_cast<long long>(frame % kFramesPerSecond));
}

CueSheet CueSheet::Parse(const QByteArray& bytes) {
    QString text = Decode(bytes);
    // A mark left in place would stick to the first word and make it an unknown command.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    // The pairs go first; otherwise each CRLF would count as two lines and the line numbers in
    // errors would be wrong.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');

    CueSheet sheet;
    // Starts below zero so that a first INDEX at 00:00:00 passes. It carries on from track to
    // track, unlike trackIndex.
    std::int64_t lastIndex = -1; // the latest INDEX time so far, and its line
    int lastIndexLine = 0;
    std::int64_t trackIndex = -1; // the running track's latest INDEX number
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        const Words w = Split(lines[i], number);
        if (w.words.isEmpty()) {
            continue;
        }
        const QString command = w.words[0].toUpper();
        // Fetched again for each line, because adding a track may move the others in memory. Null
        // means that no TRACK has come yet, and the commands below then describe the sheet itself.
        CueTrack* track = sheet.tracks.empty() ? nullptr : &sheet.tracks.back();

        if (command == "REM") {
            const QString key = w.words.value(1).toUpper();
            const QString value = Value(w, 2);
            if (key == kStartMark || key == kEndMark) {
                const std::optional<std::int64_t> sample = Number(value);
                // Other REM lines are skipped whatever they hold, but a mark that cannot be read
                // is an error, since ignoring it would move a cut unnoticed.
                if (!track || !sample) {
                    throw CueError(number,
                                   QString("REM %1 needs a track and a sample number").arg(key));
                }
                if (key == kStartMark) {
                    track->startSample = sample;
                } else {
                    track->endSample = sample;
                    // Whether the end fits is known only in Cuts, which needs this line for its
                    // message. A start mark that does not fit its INDEX raises no error there, so
                    // its line is not kept.
                    track->endLine = number;
                }
            } else if (!track && key == "DATE") {
                sheet.date = value;
            } else if (!track && key == "GENRE") {
                sheet.genre = value;
            }
            continue;
        }
        if (command == "PERFORMER" || command == "TITLE") {
            const QString value = Value(w, 1);
            QString& target = command == "TITLE" ? (track ? track->title : sheet.title)
                                                 : (track ? track->performer : sheet.performer);
            target = value;
            continue;
        }
        if (command == "FILE") {
            if (!sheet.file.isEmpty()) {
                throw CueError(number, QString("a second FILE ('%1' after '%2'): only a sheet "
                                               "of one audio file can be cut")
                                           .arg(Value(w, 1), sheet.file));
            }
            // A quoted name is followed by its type; a bare one may hold
            // spaces, and ends before a type it is followed by.
            QString name;
            QString type;
            if (w.words.size() > 1 && w.quoted[1]) {
                name = w.words[1];
                type = w.words.value(2).toUpper();
            } else {
                qsizetype end = w.words.size();
                // In FILE Side A.wav WAVE the last word is taken as the type and the name is "Side
                // A.wav". At least one word is left for the name, so FILE WAVE names a file called
                // WAVE.
                if (end > 2 && (kAudioTypes.contains(w.words[end - 1].toUpper()) ||
                                kRawTypes.contains(w.words[end - 1].toUpper()))) {
                    type = w.words[--end].toUpper();
                }
                name = w.words.mid(1, end - 1).join(u' ');
            }
            if (name.isEmpty()) {
                throw CueError(number, "FILE names no file");
            }
            // Only the raw types are refused; a missing or unknown type passes.
            if (kRawTypes.contains(type)) {
                throw CueError(number,
                               QString("FILE of type %1 holds raw CD data; only audio files "
                                       "(WAVE, AIFF, FLAC) can be cut")
                                   .arg(type));
            }
            sheet.file = name;
            sheet.fileLine = number;
            continue;
        }
        if (command == "TRACK") {
            if (sheet.file.isEmpty()) {
                throw CueError(number, "TRACK comes before any FILE: the sheet names no file");
            }
            const std::optional<std::int64_t> n = Number(w.words.value(1));
            if (w.words.size() != 3 || !n || *n < 1 || *n > 9999) {
                throw CueError(number, "TRACK needs a number and a type, as in TRACK 01 AUDIO");
            }
            if (w.words[2].toUpper() != "AUDIO") {
                throw CueError(number, QString("TRACK %1 is %2, not AUDIO: only audio tracks "
                                               "can be cut")
                                           .arg(w.words[1], w.words[2]));
            }
            // Numbers must rise but may leave gaps: 03 can follow 01.
            if (track && track->number >= *n) {
                throw CueError(number,
                               QString("TRACK %1 comes after TRACK %2").arg(*n).arg(track->number));
            }
            // Only the next TRACK shows that the one before is complete, so the check comes here
            // and the error names the earlier track's line. The last track is checked after the
            // loop.
            if (track && track->start < 0) {
                throw CueError(track->line, QString("TRACK %1 has no INDEX 01").arg(track->number));
            }
            trackIndex = -1;
            CueTrack next;
            next.number = static_cast<int>(*n);
            next.line = number;
            sheet.tracks.push_back(next);
            continue;
        }
        if (command == "INDEX") {
            if (!track) {
                throw CueError(number, "INDEX comes before any TRACK");
            }
            const std::optional<std::int64_t> n = Number(w.words.value(1));
            const std::optional<std::int64_t> time = ParseTime(w.words.value(2));
            if (w.words.size() != 3 || !n || *n > 99) {
                throw CueError(number, "INDEX needs a number and a time, as in INDEX 01 03:25:40");
            }
            if (!time) {
                throw CueError(
                    number,
                    QString("'%1' is no time mm:ss:ff (75 frames a second)").arg(w.words[2]));
            }
            // trackIndex is -1 at the start of a track, so INDEX 00 is accepted as its first.
            if (*n <= trackIndex) {
                throw CueError(number, QString("INDEX %1 comes after INDEX %2 of the same track")
                                           .arg(w.words[1])
                                           .arg(trackIndex, 2, 10, QChar(u'0')));
            }
            // A track starts after the one before it, and no index goes back.
            const bool notAfterPrevious = *n == 1 && sheet.tracks.size() > 1 &&
                                          *time <= sheet.tracks[sheet.tracks.size() - 2].start;
            // Two indexes may share a time, as INDEX 00 and INDEX 01 of one track often do. An
            // INDEX 01 must be later than the previous track's INDEX 01, though, or that track
            // would have no length.
            if (*time < lastIndex || notAfterPrevious) {
                throw CueError(number, QString("INDEX %1 %2 is out of order: it does not come "
                                               "after the index on line %3 (%4)")
                                           .arg(w.words[1], w.words[2])
                                           .arg(lastIndexLine)
                                           .arg(Time(lastIndex)));
            }
            // Only INDEX 01 sets the start, so in Cuts the audio between INDEX 00 and INDEX 01
            // stays with the track before.
            if (*n == 1) {
                track->start = *time;
                track->startLine = number;
            }
            trackIndex = *n;
            track->indexes.push_back({static_cast<int>(*n), *time, number});
            lastIndex = *time;
            lastIndexLine = number;
            continue;
        }
        if (kIgnored.contains(command)) {
            continue;
        }
        throw CueError(number, QString("'%1' is no command of a cue sheet").arg(w.words[0]));
    }

    if (sheet.file.isEmpty()) {
        throw CueError(0, "the sheet names no FILE");
    }
    if (sheet.tracks.empty()) {
        throw CueError(0, "the sheet has no TRACK");
    }
    if (sheet.tracks.back().start < 0) {
        throw CueError(sheet.tracks.back().line,
                       QString("TRACK %1 has no INDEX 01").arg(sheet.tracks.back().number));
    }
    return sheet;
}

// Works in two passes: the first sets the starts and pulls each end back to the next start, the
// second applies the end marks. In one pass an end mark would be measured against the end of the
// file instead of the next track's start.
std::vector<CueCut> CueSheet::Cuts(int sampleRate, std::int64_t frames) const {
    const auto pastEnd = [&](int line, const QString& what) {
        return CueError(line, QString("%1 lies at or past the end of the file (%2)")
                                  .arg(what, Time(FrameAt(frames, sampleRate))));
    };
    std::vector<CueCut> cuts;
    for (const CueTrack& track : tracks) {
        for (const CueTrack::Index& index : track.indexes) {
            // In a file of 441000 frames at 44100 Hz, 00:09:74 is sample 440412 and passes, while
            // 00:10:00 is sample 441000, one past the last, and is refused.
            if (SampleAt(index.time, sampleRate) >= frames) {
                throw pastEnd(index.line,
                              QString::asprintf("INDEX %02d ", index.number) + Time(index.time));
            }
        }
        CueCut cut;
        // At 44100 Hz a mark of 1000 rounds to CD frame 2. With INDEX 01 00:00:02 the cut starts
        // at 1000 rather than 1176; if the INDEX now says 00:00:05, the mark is dropped and the
        // cut starts at 2940.
        cut.start = track.startSample && FrameAt(*track.startSample, sampleRate) == track.start
                        ? *track.startSample
                        : SampleAt(track.start, sampleRate);
        // Not covered by the index check above: an exact mark may lie up to half a CD frame after
        // its INDEX and so past the end when the INDEX is not.
        if (cut.start >= frames) {
            throw pastEnd(track.startLine, QString("TRACK %1's start").arg(track.number));
        }
        if (!cuts.empty()) {
            cuts.back().end = std::min(cuts.back().end, cut.start);
        }
        cut.end = frames;
        cuts.push_back(cut);
    }
    // An end mark shortens its track; it cannot reach into the next one.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const CueTrack& track = tracks[i];
        if (!track.endSample) {
            continue;
        }
        // The end is exclusive, so a mark equal to the next start is accepted, while one equal to
        // the track's own start would leave it empty and is refused.
        if (*track.endSample <= cuts[i].start || *track.endSample > cuts[i].end) {
            throw CueError(track.endLine,
                           QString("the end of TRACK %1 lies outside the track").arg(track.number));
        }
        cuts[i].end = *track.endSample;
    }
    return cuts;
}

// Each track needs a start of 0 or more. Of the indexes only INDEX 01 is written, so INDEX 00 and
// those after 01 are lost when a parsed sheet is written again.
QByteArray CueSheet::Text(int sampleRate) const {
    QString text;
    const auto line = [&text](const QString& l) { text += l + u'\n'; };
    if (!genre.isEmpty()) {
        line("REM GENRE " + Quoted(genre));
    }
    if (!date.isEmpty()) {
        // Bare as rippers write a year; quoted when it holds spaces.
        line("REM DATE " + (date.contains(u' ') ? Quoted(date) : date));
    }
    if (!performer.isEmpty()) {
        line("PERFORMER " + Quoted(performer));
    }
    if (!title.isEmpty()) {
        line("TITLE " + Quoted(title));
    }
    line("FILE " + Quoted(file) + " WAVE");
    for (const CueTrack& track : tracks) {
        line(QString::asprintf("  TRACK %02d AUDIO", track.number));
        if (!track.title.isEmpty()) {
            line("    TITLE " + Quoted(track.title));
        }
        if (!track.performer.isEmpty()) {
            line("    PERFORMER " + Quoted(track.performer));
        }
        // At 44100 Hz with INDEX 01 at CD frame 2, a mark of 1176 is left out because the INDEX
        // gives it back, and a mark of 1000 is written. Cuts will use it only if `start` is the CD
        // frame nearest to it.
        if (track.startSample && SampleAt(track.start, sampleRate) != *track.startSample) {
            line(QString("    REM %1 %2").arg(kStartMark).arg(*track.startSample));
        }
        line("    INDEX 01 " + Time(track.start));
        // Has to come before the next TRACK line, because Parse gives a mark to the latest track.
        if (track.endSample) {
            line(QString("    REM %1 %2").arg(kEndMark).arg(*track.endSample));
        }
    }
    return text.toUtf8();
}

} // namespace kavoth::split
