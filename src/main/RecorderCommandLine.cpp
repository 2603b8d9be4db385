/*
 * Parses the recorder's arguments and prints the answer for runs that open no window, leaving the
 * common work to the shared command line code. Parse fills a Result, and Answer takes that same
 * Result with this program's name and help text.
 */
#include "main/RecorderCommandLine.h"

#include "cli/CommandLine.h"

#include <QCommandLineParser>

#include <cstdio>

namespace kavoth {

namespace {

const QString kProgram = QStringLiteral("kavoth-recorder");

} // namespace

RecorderCommandLine::Result RecorderCommandLine::Parse(const QStringList& arguments) {
    QCommandLineParser parser;
    cli::CommandLine::AcceptToolkitOptions(parser);
    const QCommandLineOption verbose(QStringLiteral("verbose"));
    // Options must be registered before the parse below, or the parser would treat them as
    // unknown. One added here also needs its line in HelpText, which is written by hand.
    parser.addOption(verbose);

    Result result;
    result.action = cli::CommandLine::Parse(
        parser, arguments, QStringLiteral("unexpected argument '%1'; the recorder opens no files"),
        &result.error);
    // The switch is looked up only for a normal run; for any other action it stays false, even if
    // --verbose was given.
    result.verbose = result.action == Action::Run && parser.isSet(verbose);
    return result;
}

QString RecorderCommandLine::HelpText() {
    return QStringLiteral(
        "Usage: kavoth-recorder [OPTION]...\n"
        "Record the sound card's input into numbered WAV track files, waiting for\n"
        "sound, splitting at pauses and at a maximum length. Everything else is set\n"
        "in the window and kept in the settings.\n"
        "\n"
        "      --verbose   show the sound libraries' messages (ALSA, JACK, PortAudio)\n"
        "                  on standard error\n"
        "  -h, --help      show this help\n"
        "      --version   show the version\n"
        "\n"
        "The options of the Qt toolkit (-platform NAME, -style NAME, ...) are taken\n"
        "as well.\n"
        "\n"
        "Exit status:\n"
        "  0  the recorder was closed\n"
        "  2  bad command line (unknown option, unexpected argument)\n");
}

int RecorderCommandLine::Answer(const Result& result) {
    return cli::CommandLine::Answer(kProgram, result.action, result.error, HelpText());
}

} // namespace kavoth
