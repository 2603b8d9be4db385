#pragma once
// Chooses which sound the level meters show: they read whatever LevelTap is
// the connector's input at the moment, and show nothing while it has none.
// Whoever publishes to a tap announces it here, so that the meters look when
// there is something to see instead of looking on a clock of their own.
//
// Threads: UI thread only. The connector does not own its input; whoever
// switches inputs keeps the current one alive (or sets another) for as long
// as the connector may be read.

#include "audio/LevelTap.h"
#include "base/UiThread.h"

#include <QObject>

namespace kavoth::audio {

class Connector : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A new input is news too: the meters look at it at once.
    void setInput(LevelTap* tap) {
        KAVOTH_UI_THREAD();
        input_ = tap;
        emit levelsPublished();
    }
    LevelTap* input() const {
        KAVOTH_UI_THREAD();
        return input_;
    }

    // `tap` has new peaks; heard only while it is the input.
    void announce(const LevelTap* tap) {
        KAVOTH_UI_THREAD();
        if (tap != nullptr && tap == input_) {
            emit levelsPublished();
        }
    }

signals:
    // The input has new peaks, or the input changed.
    void levelsPublished();

private:
    LevelTap* input_ = nullptr;
};

} // namespace kavoth::audio
