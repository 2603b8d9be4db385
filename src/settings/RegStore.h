#pragma once
// The contents of one store file in the registry export syntax: a header line,
// then "[ROOT\key\path]" sections of value lines. Lines this program does not
// change are written back exactly as they were read, comments included, so a
// hand-edited file keeps its look. Key and value names match without regard
// to case and keep the spelling they were first given. A key name may hold any
// text but a backslash: control characters in it are written as '%' and two
// upper-case hex digits (a line break as "%0A"), a '%' that would read as such
// an escape as "%25", everything else as it is. Plain value type, any thread.

#include "settings/RegData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavoth::settings {

class RegStore {
public:
    static constexpr QLatin1StringView kHeader{"Windows Registry Editor Version 5.00"};

    // Reads a whole file (UTF-8, or UTF-16LE with its byte order mark as
    // exports are). Nothing when it is not a file this program can make sense
    // of: no header, bytes that are not text, lines of no known shape. A file
    // of nothing but white space is an empty store.
    static std::optional<RegStore> parse(const QByteArray& bytes);
    // UTF-8 text that parse() reads back to the same store.
    QByteArray serialise() const;

    // `keyPath` is the root's name followed by the key's parts.
    const RegData* find(const QStringList& keyPath, const QString& name) const;
    // Replaces or adds the value, creating the key and every missing parent
    // key below the root, each with its own section.
    void set(const QStringList& keyPath, const QString& name, const RegData& data);

private:
    struct Entry {
        bool isValue = false; // else a comment line
        QString name;
        QString folded;
        RegData data;
        QString raw; // as read, possibly several lines; empty once changed
    };
    struct Section {
        QStringList parts;
        QStringList folded;
        std::vector<Entry> entries;
    };

    static QStringList fold(const QStringList& parts);
    qsizetype indexOf(const QStringList& foldedPath) const;
    QStringList spelling(const QStringList& keyPath, qsizetype depth) const;
    qsizetype createKey(const QStringList& keyPath);
    static void putEntry(Section& section, Entry entry);

    QStringList preamble_; // comment lines before the first section
    std::vector<Section> sections_;
};

} // namespace kavoth::settings
