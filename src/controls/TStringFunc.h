#pragma once
// Small text operations for track names and playlist keys. Letter case is
// changed only for a to z and the three Nordic letters å, ä and ö: other
// letters keep their case, so names typed in other scripts stay as they are.
// Any thread.

#include <QString>

class TStringFunc {
public:
    TStringFunc() = delete;

    struct Split {
        QString extension;
        QString base;
        bool hasDot = false;
    };

    // Splits at the last '.': base before it, extension after it. Without a
    // dot the whole text is the extension and the base is empty.
    static Split SplitAtLastDot(const QString& text);
    static QString UpperText(const QString& text);
    static QString LowerText(const QString& text);
    // True when the two texts, in capitals, agree over the length of the
    // shorter one, which must not be empty.
    static bool SameStart(const QString& a, const QString& b);
    // The text as one line of a stored list of names: line breaks at its
    // ends go, and each run of them inside becomes one space.
    static QString OneLine(const QString& text);
};
