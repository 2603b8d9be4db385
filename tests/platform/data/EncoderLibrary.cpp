// A stand-in for the MP3 encoder library: the nine entry points the
// recorder looks for, or all but the last when built with
// KAVOTH_INCOMPLETE. The recorder never calls them.
extern "C" {
int EncOpen() {
    return 0;
}
int EncEncode() {
    return 0;
}
int EncGetSupportedFormatList() {
    return 0;
}
int EncSetOutputFormat() {
    return 0;
}
int EncGetCurrentConfiguration() {
    return 0;
}
int EncSetConfiguration() {
    return 0;
}
int EncGetVBRIndexTable() {
    return 0;
}
int EncClose() {
    return 0;
}
#ifndef KAVOTH_INCOMPLETE
int EncIsValid() {
    return 0;
}
#endif
}
