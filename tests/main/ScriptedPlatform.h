/*
 * Each call logs its kind, text and buttons at the same position of three lists, then takes the
 * next answer from the front of the queue.
 */
#pragma once
// A platform whose message boxes are answered by the test and remembered.

#include "main/Platform.h"

#include <QString>
#include <QStringList>

#include <deque>

class ScriptedPlatform : public kavoth::Platform {
public:
    int MessageBox(QWidget*, kavoth::MsgKind kind, const QString& text, int buttons) override {
        kinds.push_back(kind);
        messages << text;
        offered.push_back(buttons);
        // Tests that queue nothing get OK for each box.
        if (answers.empty()) {
            return kavoth::mbOK;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<int> answers;
    QStringList messages;
    std::deque<kavoth::MsgKind> kinds;
    std::deque<int> offered;
};
