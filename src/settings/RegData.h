#pragma once
// The data of one stored registry value, as the store file spells it after the
// '=': a quoted string, "dword:", "hex:" / "hex(N):" bytes, or a form this
// program does not know, kept verbatim. Also the quoting used for value names
// and strings. Plain value type, any thread.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace kavoth::settings {

class RegData {
public:
    // Registry type numbers, as "hex(N):" names them.
    static constexpr std::uint32_t kString = 1;
    static constexpr std::uint32_t kExpandString = 2;
    static constexpr std::uint32_t kBinary = 3;
    static constexpr std::uint32_t kDword = 4;

    static RegData string(const QString& text);
    static RegData dword(std::uint32_t value);
    static RegData binary(const QByteArray& bytes);
    static RegData hex(std::uint32_t type, const QByteArray& bytes);

    // Parses the text after '='. Returns nothing when the text starts like a
    // known form but does not follow it (the file cannot be trusted); an
    // unknown form is kept as it is written.
    static std::optional<RegData> parse(QStringView spelling);
    // The text after '='; long byte lists are continued on further lines the
    // way exports do, `column` being where the spelling starts on its line.
    QString spelling(qsizetype column) const;

    // The value when its type fits, nothing otherwise. Strings accept both
    // string types; a DWORD must be four bytes.
    std::optional<QString> asString() const;
    std::optional<std::uint32_t> asDword() const;
    std::optional<QByteArray> asBinary() const;

    // "text" with backslash, double quote, CR and LF escaped, so that any text
    // stays on one line.
    static QString quote(const QString& text);
    // Reads a quoted text starting at `pos` (which must hold '"'); on success
    // `pos` is just past the closing quote.
    static std::optional<QString> unquote(QStringView line, qsizetype& pos);

    friend bool operator==(const RegData&, const RegData&) = default;

private:
    enum class Form { Quoted, Dword, Hex, Opaque };

    Form form_ = Form::Opaque;
    std::uint32_t type_ = 0;
    QByteArray bytes_; // Dword (little-endian) and Hex forms
    QString text_;     // Quoted: the string; Opaque: the spelling
};

} // namespace kavoth::settings
