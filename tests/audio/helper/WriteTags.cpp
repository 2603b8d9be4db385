// Writes a title into a track file, for the tests that run it on a file
// system of their own:
//   kavoth_write_tags FILE TITLE
// Exit status 0 when the tags were written, 1 with the reason on standard
// error when they were not, 2 for a bad command line.
#include "audio/TrackTags.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: kavoth_write_tags FILE TITLE\n", stderr);
        return 2;
    }
    kavoth::audio::TrackTags tags;
    tags.title = argv[2];
    try {
        kavoth::audio::WriteTags(argv[1], tags);
    } catch (const kavoth::audio::TagError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
