// Track names, renaming, the audio source data, M3U export and the MP3
// encoder hand-off, as commands of the main window.

#include "main/AudioRecorderMain.h"

void TFormAudioRecorderMain::ConnectPlaylistCommands() {}
