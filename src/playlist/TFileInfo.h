#pragma once
// Path splitting for playlist entries and the output folder. Paths use '/'
// as the separator.

#include <QString>

class TFileInfo {
public:
    TFileInfo() = delete;

    // The text after the last separator; the whole text when it has none;
    // empty for an empty path or one that ends in a separator.
    static QString ExtractName(const QString& path);

    // The path without any separators at its end (all of them), so a path
    // of separators only becomes empty.
    static QString RemoveTrailingSlashes(const QString& path);
};
