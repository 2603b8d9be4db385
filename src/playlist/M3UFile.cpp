#include "playlist/M3UFile.h"

#include <QFile>

#include <array>
#include <stdexcept>

namespace {

const QString keyArtist = QStringLiteral("#EXTINF:Artist=");
const QString keyAlbum = QStringLiteral("#EXTINF:Album=");
const QString keyPath = QStringLiteral("#EXTINF:Path=");
const QString keyName = QStringLiteral("#EXTINF:Name=");
const QString keyYear = QStringLiteral("#EXTINF:Year=");
const QString keyFormat = QStringLiteral("#EXTINF:Foramt="); // the format's own spelling
const QString keyEncoder = QStringLiteral("#EXTINF:Encoder=");
const QString keyGenre = QStringLiteral("#EXTINF:Genre=");
const QString keyFileName = QStringLiteral("#EXTINF:FName=");
const QString keyRelativePath = QStringLiteral("#EXTINF:RelativePath=");
const QString keyPlayed = QStringLiteral("#EXTINF:Played=");
const QString noYear = QStringLiteral("0");
const QByteArray lineEnd = QByteArrayLiteral("\r\n");

// A value with a line break in it would start a line of its own in the file
// and could forge keys or whole entries on reading, so each break becomes a
// blank.
QString OneLine(const QString& value) {
    if (!value.contains(u'\r') && !value.contains(u'\n')) {
        return value;
    }
    QString mended = value;
    mended.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    mended.replace(u'\r', u' ');
    mended.replace(u'\n', u' ');
    return mended;
}

void AppendLine(QByteArray& out, const QString& text) {
    out += OneLine(text).toUtf8();
    out += lineEnd;
}

void AppendKeyLine(QByteArray& out, const QString& key, const QString& value) {
    AppendLine(out, key + value);
}

// Capitals of the ASCII letters only: the keys are ASCII, so a line agrees
// with a key only where it holds the key's letters in either case.
QChar AsciiUpper(QChar c) {
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - u'a' + u'A') : c;
}

// True when the two texts agree without regard to letter case over the
// length of the shorter one, which must not be empty: so a key matches at
// the start of a longer line, and so does a line that is a shorter
// beginning of the key.
bool SameStart(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    if (n == 0) {
        return false;
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (AsciiUpper(a.at(i)) != AsciiUpper(b.at(i))) {
            return false;
        }
    }
    return true;
}

// The nine texts and two flags gathered from the key lines of one block.
// The texts are emptied after each entry; the flags carry on to the next
// blocks until a flag line changes them.
struct BlockValues {
    enum Text { Artist, Album, Path, Name, Year, Format, Encoder, Genre, FileName, TextCount };
    std::array<QString, TextCount> texts;
    bool played = false;
    bool relativePath = false;
};

void ParseLine(const QString& line, BlockValues& values, QStringList& lines, TM3UList& entries) {
    if (line.isEmpty()) {
        return;
    }
    if (line.at(0) != u'#') {
        const auto& t = values.texts;
        TM3UData entry(t[BlockValues::Artist], t[BlockValues::Album], t[BlockValues::Path],
                       t[BlockValues::Name], values.played, t[BlockValues::Year],
                       t[BlockValues::Format], t[BlockValues::Encoder], t[BlockValues::Genre],
                       t[BlockValues::FileName], values.relativePath);
        lines.append(line);
        entries.Add(entry.Clone());
        values.texts = {};
        return;
    }

    static const std::array<const QString*, BlockValues::TextCount> keys = {
        &keyArtist, &keyAlbum,   &keyPath,  &keyName,    &keyYear,
        &keyFormat, &keyEncoder, &keyGenre, &keyFileName};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (SameStart(line, *keys[k])) {
            values.texts[k] = line.mid(keys[k]->size());
            return;
        }
    }

    // The flags match only exactly, capitals included.
    if (line == keyPlayed + u'0') {
        values.played = false;
    } else if (line == keyPlayed + u'1') {
        values.played = true;
    } else if (line == keyRelativePath + u'0') {
        values.relativePath = false;
    } else if (line == keyRelativePath + u'1') {
        values.relativePath = true;
    }
}

} // namespace

QByteArray M3UFile::Block(const QString& line, const TM3UData& entry) {
    QByteArray out;
    const auto optional = [&out](const QString& key, const QString& value) {
        if (!value.isEmpty()) {
            AppendKeyLine(out, key, value);
        }
    };
    optional(keyArtist, entry.Artist());
    optional(keyAlbum, entry.Album());
    optional(keyPath, entry.Path());
    optional(keyName, entry.Name());
    // "0" stands for no year; an empty year still writes the bare key.
    if (entry.Year() != noYear) {
        AppendKeyLine(out, keyYear, entry.Year());
    }
    optional(keyFormat, entry.Format());
    optional(keyEncoder, entry.Encoder());
    optional(keyGenre, entry.Genre());
    optional(keyFileName, entry.FileName());
    AppendKeyLine(out, keyRelativePath, entry.RelativePath() ? QStringLiteral("1") : noYear);
    AppendKeyLine(out, keyPlayed, entry.Played() ? QStringLiteral("1") : noYear);
    AppendLine(out, line);
    return out;
}

void M3UFile::SaveRange(const QString& fileName, const QStringList& lines, const TM3UList& entries,
                        int first, int last, bool newOnly) {
    QFile file(fileName);
    if (!file.open(newOnly ? QIODevice::WriteOnly | QIODevice::NewOnly
                           : QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("Cannot create file " + fileName.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    try {
        for (int index = first; index <= last; ++index) {
            if (entries.Count() == 0) {
                break;
            }
            const TM3UData* entry = entries.Items(index);
            if (entry == nullptr) {
                break;
            }
            if (index < 0 || index >= lines.size()) {
                break;
            }
            if (file.write(Block(lines.at(index), *entry)) < 0) {
                break;
            }
        }
    } catch (const std::out_of_range&) {
        // An index beyond the list ends the writing; what was written stays.
    }
    // Close errors (a full disk found on the last flush) are not reported
    // either: the blocks that reached the disk are the result.
    file.close();
}

void M3UFile::Load(const QString& fileName, QStringList& lines, TM3UList& entries) {
    lines.clear();
    entries.Clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // readAll stops at a read error and returns what came before it.
    Parse(file.readAll(), lines, entries);
}

void M3UFile::Parse(const QByteArray& bytes, QStringList& lines, TM3UList& entries) {
    static const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");
    const QString text = QString::fromUtf8(bytes.startsWith(bom) ? bytes.mid(bom.size()) : bytes);

    BlockValues values;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && text.at(end) != u'\r' && text.at(end) != u'\n') {
            ++end;
        }
        ParseLine(text.mid(start, end - start), values, lines, entries);
        if (end < size && text.at(end) == u'\r' && end + 1 < size && text.at(end + 1) == u'\n') {
            ++end;
        }
        start = end + 1;
    }
    // Key lines after the last plain line belong to no entry and are dropped.
}
