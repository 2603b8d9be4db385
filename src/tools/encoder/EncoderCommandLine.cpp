/*
 * Turns the program's arguments into a Result and answers the ones that end the program early.
 * Parse declares the encoder's two options and leaves the general handling to the shared
 * cli::CommandLine, which picks the action and fills in the error text. Answer hands that action
 * back to the same helper, together with the help text from here, and returns its exit status.
 */
#include "EncoderCommandLine.h"

#include "cli/CommandLine.h"

#include <QCommandLineParser>

#include <cstdio>

namespace kavoth::encoder {

namespace {

const QString kProgram = QStringLiteral("kavoth-mp3-encoder");

} // namespace

EncoderCommandLine::Result EncoderCommandLine::Parse(const QStringList& arguments) {
    QCommandLineParser parser;
    // Registered so that the toolkit's own options are not refused as unknown.
    cli::CommandLine::AcceptToolkitOptions(parser);
    // Not "--session": the toolkit takes that for the desktop's session
    // management.
    const QCommandLineOption playlist(QStringLiteral("playlist"), QString(),
                                      QStringLiteral("playlist"));
    const QCommandLineOption exitWhenDone(QStringLiteral("exit-when-done"));
    parser.addOptions({playlist, exitWhenDone});

    Result result;
    result.action = cli::CommandLine::Parse(
        parser, arguments,
        QStringLiteral("unexpected argument '%1'; name the playlist with --playlist"),
        &result.error);
    // The options are read only for a run; with another action the playlist stays unset and
    // exitWhenDone stays false. An unset playlist is what makes the caller fall back to the last
    // session.
    if (result.action == Action::Run) {
        if (parser.isSet(playlist)) {
            result.playlist = parser.value(playlist);
        }
        result.exitWhenDone = parser.isSet(exitWhenDone);
    }
    return result;
}

// Written by hand, not generated from the parser, so an option added in Parse has to be added here
// as well.
QString EncoderCommandLine::HelpText() {
    return QStringLiteral(
        "Usage: kavoth-mp3-encoder [OPTION]...\n"
        "Encode the tracks of a session playlist to tagged MP3 files, each beside its\n"
        "WAV or FLAC file, showing the progress in a window. Without options it encodes\n"
        "the recorder's last session, as \"Convert Files to MP3\" does.\n"
        "\n"
        "      --playlist FILE   the playlist to encode, in place of the recorder's\n"
        "                        last session\n"
        "      --exit-when-done  end as soon as every track is done, listing what was\n"
        "                        made and what failed on standard output\n"
        "  -h, --help            show this help\n"
        "      --version         show the version\n"
        "\n"
        "The options of the Qt toolkit (-platform NAME, -style NAME, ...) are taken\n"
        "as well.\n"
        "\n"
        "Exit status:\n"
        "  0  the window was closed, or with --exit-when-done every track was made\n"
        "  1  with --exit-when-done: a track was not made\n"
        "  2  bad command line (unknown option, missing value)\n");
}

int EncoderCommandLine::Answer(const Result& result) {
    return cli::CommandLine::Answer(kProgram, result.action, result.error, HelpText());
}

} // namespace kavoth::encoder
