/*
 * Translates one registry value between its spelling in the store file and typed data. parse tries
 * the known prefixes in turn and builds the value through the same factories that callers use, so
 * form, type number and bytes agree whichever way it was made. spelling reverses this by form, and
 * the as... readers check the type before they decode. Multi-byte numbers are held little-endian
 * in the byte array, as in a hex list. quote and unquote are a pair: each escape written by one
 * must be understood by the other.
 */
#include "settings/RegData.h"

#include <QList>
#include <QtEndian>

namespace kavoth::settings {

namespace {

bool startsWithNoCase(QStringView text, QLatin1StringView prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// Returns -1 for anything but an ASCII hex digit, which parseHexNumber takes as a failure.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

// The digit limit also rules out overflow: the callers allow at most 8 digits, which just fill 32
// bits. Signs, inner blanks and an empty text are refused. "2f" gives 2 * 16 + 15 = 47.
std::optional<std::uint32_t> parseHexNumber(QStringView digits, qsizetype maxDigits) {
    if (digits.isEmpty() || digits.size() > maxDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}

// "01,ab, 2f" as exports write byte lists; a trailing comma is tolerated
// because continued lines end in one.
std::optional<QByteArray> parseByteList(QStringView list) {
    QByteArray bytes;
    list = list.trimmed();
    // An empty list is a valid value of no bytes, unlike the empty optional that reports a syntax
    // error.
    if (list.isEmpty()) {
        return bytes;
    }
    const auto tokens = list.split(QLatin1Char(','));
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QStringView token = tokens[i].trimmed();
        // Only an empty last token after at least one other is forgiven: "01,ab," gives two bytes,
        // while "01,,ab" and a lone "," are refused.
        if (token.isEmpty() && i == tokens.size() - 1 && i > 0) {
            break;
        }
        const auto byte = parseHexNumber(token, 2);
        if (!byte) {
            return std::nullopt;
        }
        bytes.append(static_cast<char>(*byte));
    }
    return bytes;
}

} // namespace

// The form is part of the value, so a quoted string and a hex(1) list with the same text compare
// unequal although asString reads both.
RegData RegData::string(const QString& text) {
    RegData d;
    d.form_ = Form::Quoted;
    d.type_ = kString;
    d.text_ = text;
    return d;
}

// The only maker of the Dword form. It always sets four bytes, which lets spelling dereference
// asDword without a check.
RegData RegData::dword(std::uint32_t value) {
    RegData d;
    d.form_ = Form::Dword;
    d.type_ = kDword;
    d.bytes_.resize(4);
    qToLittleEndian(value, d.bytes_.data());
    return d;
}

RegData RegData::binary(const QByteArray& bytes) {
    return hex(kBinary, bytes);
}

RegData RegData::hex(std::uint32_t type, const QByteArray& bytes) {
    RegData d;
    d.form_ = Form::Hex;
    d.type_ = type;
    d.bytes_ = bytes;
    return d;
}

// The order of the tests matters: "hex:" and "hex(" must come before the bare "hex" that refuses
// whatever else starts so. Only text matching none of the prefixes becomes Opaque.
std::optional<RegData> RegData::parse(QStringView spelling) {
    spelling = spelling.trimmed();
    if (spelling.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        auto text = unquote(spelling, pos);
        // Anything but blanks after the closing quote makes the whole spelling invalid.
        if (!text || !spelling.mid(pos).trimmed().isEmpty()) {
            return std::nullopt;
        }
        return string(*text);
    }
    if (startsWithNoCase(spelling, QLatin1StringView("dword:"))) {
        const auto value = parseHexNumber(spelling.mid(6).trimmed(), 8);
        if (!value) {
            return std::nullopt;
        }
        return dword(*value);
    }
    if (startsWithNoCase(spelling, QLatin1StringView("hex:"))) {
        const auto bytes = parseByteList(spelling.mid(4));
        if (!bytes) {
            return std::nullopt;
        }
        return binary(*bytes);
    }
    if (startsWithNoCase(spelling, QLatin1StringView("hex("))) {
        // In "hex(2):41,00" the ")" is at index 5, so the type is the one character from index 4
        // and the bytes start at index 7. The type number is hexadecimal, as spelling writes it.
        const qsizetype close = spelling.indexOf(QLatin1String("):"));
        if (close < 0) {
            return std::nullopt;
        }
        const auto type = parseHexNumber(spelling.mid(4, close - 4), 8);
        const auto bytes = parseByteList(spelling.mid(close + 2));
        if (!type || !bytes) {
            return std::nullopt;
        }
        return hex(*type, *bytes);
    }
    if (startsWithNoCase(spelling, QLatin1StringView("hex"))) {
        return std::nullopt;
    }
    RegData d;
    d.form_ = Form::Opaque;
    d.text_ = spelling.toString();
    return d;
}

QString RegData::spelling(qsizetype column) const {
    switch (form_) {
    case Form::Quoted:
        return quote(text_);
    case Form::Dword:
        // Padded to eight digits: 42 is written as dword:0000002a.
        return QStringLiteral("dword:%1").arg(*asDword(), 8, 16, QLatin1Char('0'));
    case Form::Hex: {
        QString out = type_ == kBinary ? QStringLiteral("hex:")
                                       : QStringLiteral("hex(%1):").arg(type_, 0, 16);
        qsizetype col = column + out.size();
        for (qsizetype i = 0; i < bytes_.size(); ++i) {
            // The unsigned cast makes a byte such as ff the number 255, whatever the sign of plain
            // char.
            QString token = QStringLiteral("%1").arg(static_cast<unsigned char>(bytes_[i]), 2, 16,
                                                     QLatin1Char('0'));
            if (i + 1 < bytes_.size()) {
                token += QLatin1Char(',');
            }
            // Exports keep lines within 80 columns, the continuation
            // backslash included.
            if (i > 0 && col + token.size() > 77) {
                out += QLatin1String("\\\n  ");
                col = 2;
            }
            out += token;
            col += token.size();
        }
        return out;
    }
    case Form::Opaque:
        break;
    }
    return text_;
}

std::optional<QString> RegData::asString() const {
    if (form_ == Form::Quoted) {
        return text_;
    }
    if (form_ == Form::Hex && (type_ == kString || type_ == kExpandString)) {
        // UTF-16LE; the registry's terminating zero, and anything after it,
        // is not part of the text.
        QString text;
        // Reads two bytes at a time, and the bound drops an odd last byte. The bytes 41 00 42 00
        // 00 00 give "AB". Surrogate pairs need no care, as QString holds UTF-16 too.
        for (qsizetype i = 0; i + 1 < bytes_.size(); i += 2) {
            const char16_t unit = qFromLittleEndian<char16_t>(bytes_.constData() + i);
            if (unit == 0) {
                break;
            }
            text.append(QChar(unit));
        }
        return text;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> RegData::asDword() const {
    // A hex(4) list of exactly four bytes is as good as the dword form: 2a,00,00,00 reads as 42.
    if ((form_ == Form::Dword || form_ == Form::Hex) && type_ == kDword && bytes_.size() == 4) {
        return qFromLittleEndian<std::uint32_t>(bytes_.constData());
    }
    return std::nullopt;
}

std::optional<QByteArray> RegData::asBinary() const {
    // The type must be binary: bytes under another number, such as hex(2), are not handed out
    // here.
    if (form_ == Form::Hex && type_ == kBinary) {
        return bytes_;
    }
    return std::nullopt;
}

QString RegData::quote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    // The backslash must be escaped as well, or a text holding a backslash and an "n" would come
    // back from unquote as a line feed.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Moves `pos` only on success; a missing opening or closing quote leaves it where it was. For
// `"ab"=` and `pos` 0 it returns ab and sets `pos` to 4, at the equals sign.
std::optional<QString> RegData::unquote(QStringView line, qsizetype& pos) {
    if (pos >= line.size() || line[pos] != QLatin1Char('"')) {
        return std::nullopt;
    }
    QString text;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"')) {
            pos = i + 1;
            return text;
        }
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        // A backslash that ends the line has nothing to escape and leaves the quote open; the test
        // also stops the switch from reading past the end.
        if (++i == line.size()) {
            break;
        }
        switch (line[i].unicode()) {
        case '\\':
        case '"':
            text += line[i];
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        case 'n':
            text += QLatin1Char('\n');
            break;
        default:
            // Not an escape this program writes: keep it as it reads.
            text += QLatin1Char('\\');
            text += line[i];
        }
    }
    return std::nullopt;
}

} // namespace kavoth::settings
