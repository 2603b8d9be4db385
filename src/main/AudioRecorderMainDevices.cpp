// Timer recording, the devices, the track list's font and colours and the
// about box, as commands of the main window.

#include "main/AudioRecorderMain.h"

void TFormAudioRecorderMain::ConnectDeviceCommands() {}
