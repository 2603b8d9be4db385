#include "main/RecorderController.h"

#include "base/UiThread.h"

#include <utility>

using State = RecorderController::State;
using Command = RecorderController::Command;
using RecordStep = RecorderController::RecordStep;

RecorderController::RecorderController(QObject* parent) : QObject(parent) {}

// No default: a new command does not compile quietly into an answer nobody
// chose. The same holds for a new state in Record() and RecordingRuns().
bool RecorderController::May(Command command) const {
    KAVOTH_UI_THREAD();
    const State s = FState;
    switch (command) {
    case Command::Play:
        // A playback after the recording's end ends the recording.
        return s == State::Idle || s == State::RecordingEnded;
    case Command::Next:
    case Command::Previous:
        // Stepping through the list goes on under an edit as it did before
        // it; a running track has the list to itself.
        return s == State::Idle || s == State::Playing || s == State::RecordingEnded ||
               s == State::Editing || s == State::EditingWhilePlaying;
    case Command::PlayFrom:
        return s == State::Idle || s == State::Playing;
    case Command::Rename:
    case Command::Retag:
        // Finished tracks only (the window keeps the one being recorded),
        // one edit at a time.
        return s == State::Idle || s == State::Playing || s == State::Recording ||
               s == State::RecordingEnded || s == State::WaitingForInput;
    case Command::Clear:
    case Command::EditTracks:
        return s == State::Idle;
    case Command::ShowTrack:
        // The track being recorded is not complete, nor is one being edited.
        return s == State::StartingUp || s == State::Idle || s == State::Playing;
    case Command::ChangeDevices:
        // The first run's questions choose them during the start-up.
        return s == State::StartingUp || s == State::Idle || s == State::Editing;
    case Command::MonitorInput:
        return s == State::StartingUp || s == State::Idle || s == State::Editing;
    case Command::Resume:
        return s == State::WaitingForInput || s == State::EditingWhileWaiting;
    }
    return false;
}

RecordStep RecorderController::Record() {
    KAVOTH_UI_THREAD();
    switch (FState) {
    case State::Idle:
    case State::Recording:
    case State::RecordingEnded:
    case State::Resuming:
        return RecordStep::Start;
    case State::WaitingForInput:
        return RecordStep::TryInput;
    case State::Playing:
        return RecordStep::Refuse;
    case State::StartingUp:
    case State::Editing:
    case State::EditingWhilePlaying:
    case State::EditingWhileRecording:
    case State::EditingWhileWaiting:
        FQueuedRecord = true;
        return RecordStep::Wait;
    }
    return RecordStep::Refuse;
}

bool RecorderController::Stop() {
    KAVOTH_UI_THREAD();
    FQueuedRecord = false;
    return FState != State::StartingUp;
}

bool RecorderController::TakeQueuedRecord() {
    KAVOTH_UI_THREAD();
    return std::exchange(FQueuedRecord, false);
}

bool RecorderController::RecordingRuns() const {
    switch (FState) {
    case State::Recording:
    case State::RecordingEnded:
    case State::WaitingForInput:
    case State::Resuming:
    case State::EditingWhileRecording:
    case State::EditingWhileWaiting:
        return true;
    case State::StartingUp:
    case State::Idle:
    case State::Playing:
    case State::Editing:
    case State::EditingWhilePlaying:
        return false;
    }
    return false;
}

bool RecorderController::PlaybackRuns() const {
    return FState == State::Playing || FState == State::EditingWhilePlaying;
}

bool RecorderController::WaitingForInput() const {
    return FState == State::WaitingForInput || FState == State::Resuming ||
           FState == State::EditingWhileWaiting;
}

bool RecorderController::StartUpFinished() {
    return FState == State::StartingUp && MoveTo(State::Idle);
}

bool RecorderController::RecordingStarted() {
    switch (FState) {
    case State::Idle:
    case State::Recording:
    case State::RecordingEnded:
    case State::Resuming:
        return MoveTo(State::Recording);
    default:
        return false;
    }
}

bool RecorderController::TrackEnded() {
    return FState == State::Recording && MoveTo(State::RecordingEnded);
}

bool RecorderController::RecordingStopped() {
    switch (FState) {
    case State::Recording:
    case State::RecordingEnded:
    case State::WaitingForInput:
    case State::Resuming:
        return MoveTo(State::Idle);
    case State::EditingWhileRecording:
    case State::EditingWhileWaiting:
        return MoveTo(State::Editing);
    default:
        return false;
    }
}

// The recorder tells of the loss right after its stop, which the window has
// taken for the track's end by then.
bool RecorderController::InputLost() {
    switch (FState) {
    case State::Recording:
    case State::RecordingEnded:
        return MoveTo(State::WaitingForInput);
    case State::EditingWhileRecording:
        return MoveTo(State::EditingWhileWaiting);
    default:
        return false;
    }
}

bool RecorderController::InputBack() {
    return FState == State::WaitingForInput && MoveTo(State::Resuming);
}

bool RecorderController::ResumeFailed() {
    return FState == State::Resuming && MoveTo(State::WaitingForInput);
}

bool RecorderController::PlayStarted() {
    return (FState == State::Idle || FState == State::RecordingEnded) && MoveTo(State::Playing);
}

bool RecorderController::PlayStopped() {
    switch (FState) {
    case State::Playing:
        return MoveTo(State::Idle);
    case State::EditingWhilePlaying:
        return MoveTo(State::Editing);
    default:
        return false;
    }
}

bool RecorderController::EditStarted() {
    switch (FState) {
    case State::Idle:
        return MoveTo(State::Editing);
    case State::Playing:
        return MoveTo(State::EditingWhilePlaying);
    case State::Recording:
    case State::RecordingEnded: // after the edit the recording counts as running again
        return MoveTo(State::EditingWhileRecording);
    case State::WaitingForInput:
        return MoveTo(State::EditingWhileWaiting);
    default:
        return false;
    }
}

bool RecorderController::EditFinished() {
    switch (FState) {
    case State::Editing:
        return MoveTo(State::Idle);
    case State::EditingWhilePlaying:
        return MoveTo(State::Playing);
    case State::EditingWhileRecording:
        return MoveTo(State::Recording);
    case State::EditingWhileWaiting:
        return MoveTo(State::WaitingForInput);
    default:
        return false;
    }
}

// Always true: the event fitted. Only a new value is announced.
bool RecorderController::MoveTo(State state) {
    KAVOTH_UI_THREAD();
    if (state != FState) {
        FState = state;
        emit stateChanged(state);
    }
    return true;
}
