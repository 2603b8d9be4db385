/*
 * Most overrides log what they were asked, and the dialogs then take their reply from the front of
 * a deque the test has filled, so replies are used up in the order they were queued. Running out
 * of replies is no error: a message box answers OK and the other dialogs behave as cancelled. The
 * remaining calls answer from plain fields that stay as the test set them, or from a handler.
 */
#pragma once
// A platform whose dialogs are answered by the test and whose outside
// actions are recorded instead of done.

#include "platform/Platform.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class ScriptedPlatform : public kavoth::Platform {
public:
    int MessageBox(QWidget*, kavoth::MsgKind kind, const QString& text, int buttons) override {
        kinds.push_back(kind);
        messages << text;
        offered.push_back(buttons);
        // A real box runs its own event loop until it is answered.
        if (whileMessageShown) {
            // The hook runs after the box is logged but before its answer is taken, so it can
            // still queue the answer for this very box. If it opens another box, that inner one
            // takes the front answer first.
            whileMessageShown(text);
        }
        if (answers.empty()) {
            // This default is given even when `buttons` does not offer OK.
            return kavoth::mbOK;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString SaveFileName(QWidget*, const QString& caption, const QString& startPath,
                         const QString& filter) override {
        // The parts are joined with "|" so that a test compares one string. Folder dialogs add
        // two-part entries to the same list, which keeps the order of all file dialogs.
        fileDialogs << caption + "|" + startPath + "|" + filter;
        return Next(fileAnswers);
    }
    QString ExistingFolder(QWidget*, const QString& caption, const QString& startFolder) override {
        fileDialogs << caption + "|" + startFolder;
        return Next(folderAnswers);
    }
    bool ChooseColor(QWidget*, QColor& color) override {
        if (colorAnswers.empty()) {
            // The caller's colour stays as it was on cancel. Unlike the other dialogs, this one
            // leaves no record.
            return false;
        }
        color = colorAnswers.front();
        colorAnswers.pop_front();
        return true;
    }
    bool ShellOpen(const QString& documentOrUrl) override {
        opened << documentOrUrl;
        return shellOpenResult;
    }
    int RunAndWait(QWidget*, const QString& program, const QStringList& arguments,
                   const QString& workingFolder) override {
        runs.push_back({program, arguments, workingFolder});
        // The handler sees neither the window nor the working folder; the folder can be read from
        // the last entry of `runs`, added just before.
        return runHandler ? runHandler(program, arguments) : 0;
    }
    std::optional<QStringList> ProbeLibrary(const QString& library,
                                            const QStringList& symbols) override {
        probed << library;
        // Only the latest call's symbols are kept, while `probed` gathers every library asked for.
        probedSymbols = symbols;
        if (!libraryPresent) {
            return std::nullopt;
        }
        // An empty list means the library is present with nothing missing, which differs from the
        // nullopt of an absent library.
        return missingSymbols;
    }
    std::optional<int> Integer(QWidget*, const QString&, const QString& label, int value,
                               int minimum, int maximum) override {
        // The label joins `messages` without an entry in `kinds` or `offered`, so after this call
        // the indexes of those lists no longer match.
        messages << label;
        integerOffers.push_back({value, minimum, maximum});
        if (integerAnswers.empty()) {
            return std::nullopt;
        }
        const std::optional<int> answer = integerAnswers.front();
        integerAnswers.pop_front();
        // A scripted 150 for a range of 1 to 99 comes back as 99; a queued nullopt passes through
        // as Cancel.
        return answer ? std::optional<int>(std::clamp(*answer, minimum, maximum)) : std::nullopt;
    }
    QDateTime Now() override { return now; }

    struct Run {
        QString program;
        QStringList arguments;
        QString workingFolder;
    };

    std::deque<int> answers;
    QStringList messages;
    // Runs while a message box is open, as the user takes time to answer.
    std::function<void(const QString&)> whileMessageShown;
    std::deque<kavoth::MsgKind> kinds;
    std::deque<int> offered;
    std::deque<QString> fileAnswers;
    std::deque<QString> folderAnswers;
    std::deque<QColor> colorAnswers;
    // Answers to Integer, nothing standing for Cancel; none left is Cancel.
    std::deque<std::optional<int>> integerAnswers;
    // What each Integer offered: the value shown, the least and the most.
    std::vector<std::array<int, 3>> integerOffers;
    QStringList fileDialogs;
    QStringList opened;
    bool shellOpenResult = true;
    std::vector<Run> runs;
    std::function<int(const QString&, const QStringList&)> runHandler;
    QStringList probed;
    QStringList probedSymbols;
    bool libraryPresent = false;
    QStringList missingSymbols; // of a present library
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(20, 0, 0));

private:
    static QString Next(std::deque<QString>& queue) {
        if (queue.empty()) {
            return QString();
        }
        QString answer = queue.front();
        queue.pop_front();
        return answer;
    }
};
