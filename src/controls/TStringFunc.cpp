/*
 * Changes case, splits, compares and flattens short texts. UpperText and LowerText map one
 * character at a time through the two helpers, so a text keeps its length. SameStart builds on
 * UpperText to ignore case.
 */
#include "controls/TStringFunc.h"

#include <algorithm>

namespace {

QChar UpperChar(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z') {
        return QChar(u - u'a' + u'A');
    }
    switch (u) {
    // Letters beyond a to z need a listed pair, here and in LowerChar; others, such as ü, come
    // back unchanged.
    case u'\u00E5':
        return QChar(u'\u00C5');
    case u'\u00E4':
        return QChar(u'\u00C4');
    case u'\u00F6':
        return QChar(u'\u00D6');
    default:
        return c;
    }
}

QChar LowerChar(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z') {
        return QChar(u - u'A' + u'a');
    }
    switch (u) {
    case u'\u00C5':
        return QChar(u'\u00E5');
    case u'\u00C4':
        return QChar(u'\u00E4');
    case u'\u00D6':
        return QChar(u'\u00F6');
    default:
        return c;
    }
}

} // namespace

TStringFunc::Split TStringFunc::SplitAtLastDot(const QString& text) {
    // "a.b.mp3" gives base "a.b" and extension "mp3"; "a." gives an empty extension with hasDot
    // still true.
    const qsizetype dot = text.lastIndexOf(u'.');
    if (dot < 0) {
        return {text, QString(), false};
    }
    return {text.mid(dot + 1), text.left(dot), true};
}

QString TStringFunc::UpperText(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        c = UpperChar(c);
    }
    return result;
}

QString TStringFunc::LowerText(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        c = LowerChar(c);
    }
    return result;
}

bool TStringFunc::SameStart(const QString& a, const QString& b) {
    // "Abc" and "ABCDE" match on three characters; an empty text matches nothing, not even another
    // empty one.
    const qsizetype n = std::min(a.size(), b.size());
    if (n == 0) {
        return false;
    }
    const QString ua = UpperText(a.left(n));
    const QString ub = UpperText(b.left(n));
    return ua == ub;
}

QString TStringFunc::OneLine(const QString& text) {
    QString result;
    result.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n') {
            inBreak = true;
            continue;
        }
        // The space waits until another character follows, so "\nA\r\nB\n" becomes "A B".
        if (inBreak && !result.isEmpty()) {
            result += u' ';
        }
        inBreak = false;
        result += c;
    }
    return result;
}
