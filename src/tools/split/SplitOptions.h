#pragma once
// The splitter's command line: every setting starts from what the user's
// settings store holds and each option overrides one of them. Values are
// checked against the ranges the recorder's options allow. Pure: callable
// from any thread.

#include "SplitConfig.h"

#include <QString>
#include <QStringList>

namespace kavoth::split {

enum class ParseStatus { Run, Help, Version, Error };

struct ParseResult {
    ParseStatus status = ParseStatus::Error;
    SplitConfig config;
    QString error; // for ParseStatus::Error: what is wrong, in one sentence
};

class SplitOptions {
public:
    SplitOptions() = delete;

    // `args` without the program name.
    static ParseResult Parse(const QStringList& args, const StoredSettings& stored);
    static QString HelpText(const StoredSettings& stored);
};

} // namespace kavoth::split
