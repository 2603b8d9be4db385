/*
 * Passes the owner to QDialog and adds no controls itself.
 */
#include "dialogs/AudioTimer.h"

TFormAudioTimer::TFormAudioTimer(QWidget* owner) : QDialog(owner) {}
