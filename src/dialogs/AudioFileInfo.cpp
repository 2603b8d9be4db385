/*
 * Sets the window title; the source data keep their in-class defaults.
 */
#include "dialogs/AudioFileInfo.h"

TFormAudioFileInfo::TFormAudioFileInfo(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Audio File Information");
}
