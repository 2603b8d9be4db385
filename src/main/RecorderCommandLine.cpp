/*
 * Turns the program's arguments into a Result and builds the texts the recorder prints on a
 * terminal. Parse and Answer both lean on cli::CommandLine: the first adds the recorder's two
 * switches to a parser that lives for that one call, the second passes the outcome on with the
 * help text. DeviceListText stands apart, querying a sound system and returning text for its
 * caller to print. No state is kept between calls.
 */
#include "main/RecorderCommandLine.h"

#include "audio/SoundSystem.h"
#include "cli/CommandLine.h"

#include <QCommandLineParser>

#include <cstdio>
#include <vector>

namespace kavoth {

namespace {

const QString kProgram = QStringLiteral("kavoth-recorder");

} // namespace

RecorderCommandLine::Result RecorderCommandLine::Parse(const QStringList& arguments) {
    QCommandLineParser parser;
    cli::CommandLine::AcceptToolkitOptions(parser);
    const QCommandLineOption verbose(QStringLiteral("verbose"));
    // QCommandLineParser reports an option it was not told of as unknown, so both switches are
    // added before the parse.
    parser.addOption(verbose);
    const QCommandLineOption listDevices(QStringLiteral("list-devices"));
    parser.addOption(listDevices);

    Result result;
    result.action = cli::CommandLine::Parse(
        parser, arguments, QStringLiteral("unexpected argument '%1'; the recorder opens no files"),
        &result.error);
    // For any action but Run both switches stay false, even if they were given.
    result.verbose = result.action == Action::Run && parser.isSet(verbose);
    result.listDevices = result.action == Action::Run && parser.isSet(listDevices);
    return result;
}

// Written by hand, not derived from the parser: an option added in Parse must be added here too.
QString RecorderCommandLine::HelpText() {
    return QStringLiteral(
        "Usage: kavoth-recorder [OPTION]...\n"
        "Record the sound card's input into numbered WAV track files, waiting for\n"
        "sound, splitting at pauses and at a maximum length. Everything else is set\n"
        "in the window and kept in the settings.\n"
        "\n"
        "      --list-devices  print the sound input and output devices, each on a\n"
        "                      line: the name the settings keep, a tab, the\n"
        "                      description; the default device first\n"
        "      --verbose       show the sound libraries' messages (ALSA, JACK,\n"
        "                      PortAudio) on standard error\n"
        "  -h, --help          show this help\n"
        "      --version       show the version\n"
        "\n"
        "The options of the Qt toolkit (-platform NAME, -style NAME, ...) are taken\n"
        "as well.\n"
        "\n"
        "Exit status:\n"
        "  0  the recorder was closed, or the devices were listed\n"
        "  2  bad command line (unknown option, unexpected argument)\n");
}

// On a system that names no devices, id 3 called "USB Mic" gives "3", a tab, "USB Mic".
QString RecorderCommandLine::DeviceListText(audio::SoundSystem& sound) {
    const bool named = sound.namesDevices();
    const auto list = [named](const QString& header,
                              const std::vector<audio::DeviceInfo>& devices) {
        QString text = header + '\n';
        for (const audio::DeviceInfo& device : devices) {
            // As the dialog shows it: the default device is named for what
            // it stands for when the sound system gives it no name.
            QString name = QString::fromStdString(device.name);
            // Only the shown name is replaced; the stored column keeps its key or number.
            if (device.id == audio::kDefaultDevice && name.isEmpty()) {
                name = QStringLiteral("Default device");
            }
            const QString stored =
                named ? QString::fromStdString(device.key) : QString::number(device.id);
            text += stored + '\t' + name + '\n';
        }
        return text;
    };
    // Devices keep the sound system's order, and an empty list still prints its header.
    return list(QStringLiteral("Input devices:"), sound.inputDevices()) +
           list(QStringLiteral("Output devices:"), sound.outputDevices());
}

int RecorderCommandLine::Answer(const Result& result) {
    return cli::CommandLine::Answer(kProgram, result.action, result.error, HelpText());
}

} // namespace kavoth
