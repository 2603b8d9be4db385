#include "settings/RegStore.h"

#include <QStringDecoder>

namespace kavoth::settings {

namespace {

QString withoutTrailingSpace(const QString& line) {
    qsizetype end = line.size();
    while (end > 0 && line[end - 1].isSpace()) {
        --end;
    }
    return line.left(end);
}

bool startsWithPrefix(const QStringList& path, const QStringList& prefix) {
    if (path.size() < prefix.size()) {
        return false;
    }
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (path[i] != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Key names go into "[...]" lines unquoted, and a backslash there always
// separates keys. Control characters (a line break pasted into a preset name)
// would break the line, so a key name writes them as '%' and two upper-case
// hex digits. Every other character is written as it is, so names as people
// type them look the same as in any export; a '%' is escaped only where the
// text after it would otherwise read as an escape.
bool escapedInKeyNames(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'%';
}

int upperHexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// The character an escape at `pos` stands for, or nothing when the text there
// is not an escape and stands for itself.
std::optional<char16_t> escapeAt(QStringView text, qsizetype pos) {
    if (pos + 2 >= text.size() || text[pos] != QLatin1Char('%')) {
        return std::nullopt;
    }
    const int high = upperHexDigit(text[pos + 1]);
    const int low = upperHexDigit(text[pos + 2]);
    if (high < 0 || low < 0) {
        return std::nullopt;
    }
    const auto c = static_cast<char16_t>(high * 16 + low);
    if (!escapedInKeyNames(c)) {
        return std::nullopt;
    }
    return c;
}

QString keyNameSpelling(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c == u'%' ? escapeAt(name, i).has_value() : escapedInKeyNames(c)) {
            constexpr char kDigits[] = "0123456789ABCDEF";
            out += QLatin1Char('%');
            out += QLatin1Char(kDigits[c >> 4]);
            out += QLatin1Char(kDigits[c & 0xF]);
        } else {
            out += name[i];
        }
    }
    return out;
}

QString keyNameFromSpelling(QStringView spelling) {
    QString name;
    name.reserve(spelling.size());
    for (qsizetype i = 0; i < spelling.size(); ++i) {
        if (const auto c = escapeAt(spelling, i)) {
            name += QChar(*c);
            i += 2;
        } else {
            name += spelling[i];
        }
    }
    return name;
}

std::optional<QString> decode(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        QString text = decoder(view.sliced(2));
        if (decoder.hasError() || (view.size() % 2) != 0) {
            return std::nullopt;
        }
        return text;
    }
    if (view.startsWith("\xEF\xBB\xBF")) {
        view = view.sliced(3);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(view);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<RegStore> RegStore::parse(const QByteArray& bytes) {
    const auto text = decode(bytes);
    if (!text) {
        return std::nullopt;
    }
    RegStore store;
    const QStringList lines = text->split(QLatin1Char('\n'));
    qsizetype i = 0;
    while (i < lines.size() && lines[i].trimmed().isEmpty()) {
        ++i;
    }
    if (i == lines.size()) {
        return store;
    }
    if (i != 0 || lines[0].trimmed() != kHeader) {
        return std::nullopt;
    }

    Section* current = nullptr;
    for (++i; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const QChar first = line[0];
        if (first == QLatin1Char(';')) {
            if (current) {
                current->entries.push_back(Entry{false, {}, {}, {}, line});
            } else {
                store.preamble_.append(line);
            }
            continue;
        }
        if (first == QLatin1Char('[')) {
            if (line.size() < 3 || !line.endsWith(QLatin1Char(']'))) {
                return std::nullopt;
            }
            QStringList parts;
            for (const QStringView part :
                 QStringView(line).sliced(1, line.size() - 2).split(QLatin1Char('\\'))) {
                parts.append(keyNameFromSpelling(part));
            }
            const QStringList folded = fold(parts);
            // A key given twice is one key, as an import would make it.
            qsizetype index = store.indexOf(folded);
            if (index < 0) {
                store.sections_.push_back(Section{parts, folded, {}});
                index = static_cast<qsizetype>(store.sections_.size()) - 1;
            }
            current = &store.sections_[static_cast<size_t>(index)];
            continue;
        }
        if (first != QLatin1Char('"') && first != QLatin1Char('@')) {
            return std::nullopt;
        }
        if (!current) {
            return std::nullopt;
        }

        QString name;
        qsizetype pos = 1;
        if (first == QLatin1Char('"')) {
            pos = 0;
            const auto quoted = RegData::unquote(line, pos);
            if (!quoted) {
                return std::nullopt;
            }
            name = *quoted;
        }
        while (pos < line.size() && line[pos].isSpace()) {
            ++pos;
        }
        if (pos == line.size() || line[pos] != QLatin1Char('=')) {
            return std::nullopt;
        }
        QString spelling = line.mid(pos + 1).trimmed();
        QString raw = line;
        if (spelling.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            // Byte lists go on over lines that end in a backslash; a blank
            // line or the end of the file ends them all the same.
            while (spelling.endsWith(QLatin1Char('\\'))) {
                spelling.chop(1);
                if (i + 1 == lines.size() || lines[i + 1].trimmed().isEmpty()) {
                    // Written back as it was, the line would swallow whatever
                    // comes next; write the value afresh instead.
                    raw.clear();
                    break;
                }
                const QString next = withoutTrailingSpace(lines[++i]);
                raw += QLatin1Char('\n') + next;
                spelling += next.trimmed();
            }
        }
        auto data = RegData::parse(spelling);
        if (!data) {
            return std::nullopt;
        }
        putEntry(*current, Entry{true, name, name.toCaseFolded(), *data, raw});
    }
    return store;
}

QByteArray RegStore::serialise() const {
    QString out = kHeader + QLatin1String("\n\n");
    for (const QString& line : preamble_) {
        out += line + QLatin1Char('\n');
    }
    if (!preamble_.isEmpty()) {
        out += QLatin1Char('\n');
    }
    for (const Section& section : sections_) {
        out += QLatin1Char('[');
        for (qsizetype i = 0; i < section.parts.size(); ++i) {
            if (i > 0) {
                out += QLatin1Char('\\');
            }
            out += keyNameSpelling(section.parts[i]);
        }
        out += QLatin1String("]\n");
        for (const Entry& entry : section.entries) {
            if (!entry.raw.isEmpty()) {
                out += entry.raw;
            } else {
                const QString name =
                    entry.name.isEmpty() ? QStringLiteral("@") : RegData::quote(entry.name);
                out += name + QLatin1Char('=') + entry.data.spelling(name.size() + 1);
            }
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

const RegData* RegStore::find(const QStringList& keyPath, const QString& name) const {
    const qsizetype index = indexOf(fold(keyPath));
    if (index < 0) {
        return nullptr;
    }
    const QString folded = name.toCaseFolded();
    for (const Entry& entry : sections_[static_cast<size_t>(index)].entries) {
        if (entry.isValue && entry.folded == folded) {
            return &entry.data;
        }
    }
    return nullptr;
}

void RegStore::set(const QStringList& keyPath, const QString& name, const RegData& data) {
    qsizetype index = indexOf(fold(keyPath));
    if (index < 0) {
        index = createKey(keyPath);
    }
    putEntry(sections_[static_cast<size_t>(index)],
             Entry{true, name, name.toCaseFolded(), data, {}});
}

QStringList RegStore::fold(const QStringList& parts) {
    QStringList folded;
    folded.reserve(parts.size());
    for (const QString& part : parts) {
        folded.append(part.toCaseFolded());
    }
    return folded;
}

qsizetype RegStore::indexOf(const QStringList& foldedPath) const {
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (sections_[i].folded == foldedPath) {
            return static_cast<qsizetype>(i);
        }
    }
    return -1;
}

// The first `depth` parts of the path as the file already spells them, so a
// key keeps the case it was first written with.
QStringList RegStore::spelling(const QStringList& keyPath, qsizetype depth) const {
    const QStringList folded = fold(keyPath.first(depth));
    for (const Section& section : sections_) {
        if (startsWithPrefix(section.folded, folded)) {
            return section.parts.first(depth);
        }
    }
    if (depth == 1) {
        return keyPath.first(1);
    }
    return spelling(keyPath, depth - 1) << keyPath[depth - 1];
}

qsizetype RegStore::createKey(const QStringList& keyPath) {
    qsizetype index = -1;
    // The root alone gets a section only when a value goes right into it.
    for (qsizetype depth = keyPath.size() == 1 ? 1 : 2; depth <= keyPath.size(); ++depth) {
        const QStringList folded = fold(keyPath.first(depth));
        index = indexOf(folded);
        if (index >= 0) {
            continue;
        }
        // A new key goes after its parent's subtree, as exports list keys.
        const QStringList parent = folded.first(depth - 1);
        size_t at = sections_.size();
        for (size_t i = sections_.size(); i-- > 0;) {
            if (startsWithPrefix(sections_[i].folded, parent)) {
                at = i + 1;
                break;
            }
        }
        sections_.insert(sections_.begin() + static_cast<std::ptrdiff_t>(at),
                         Section{spelling(keyPath, depth), folded, {}});
        index = static_cast<qsizetype>(at);
    }
    return index;
}

void RegStore::putEntry(Section& section, Entry entry) {
    for (Entry& existing : section.entries) {
        if (existing.isValue && existing.folded == entry.folded) {
            // The name keeps the spelling it already has in the file.
            if (entry.raw.isEmpty()) {
                entry.name = existing.name;
            }
            existing = std::move(entry);
            return;
        }
    }
    section.entries.push_back(std::move(entry));
}

} // namespace kavoth::settings
