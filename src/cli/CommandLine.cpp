/*
 * Sorts a command line into one action and answers it where the program itself need not run. Parse
 * adds the common options, lets the parser work and leaves either an action or an error text.
 * Answer turns that action into output and an exit status. Toolkit options must be added to the
 * same parser before Parse, which otherwise reports them as unknown. Nothing is kept between
 * calls: the parser and the error string are the caller's.
 */
#include "cli/CommandLine.h"

#include <cstdio>

namespace kavoth::cli {

QString CommandLine::VersionText(const QString& program) {
    return QStringLiteral("%1 (Kavoth Audio Recorder) %2\n")
        .arg(program, QStringLiteral(KAVOTH_VERSION));
}

QString CommandLine::UsageError(const QString& program, const QString& message) {
    return QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(program, message);
}

QString CommandLine::ParseError(const QCommandLineParser& parser, const QStringList& arguments) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        for (const QString& argument : arguments.mid(1)) {
            // An attached value is cut off first: --bogus=3 becomes --bogus here, then bogus once
            // the dashes are gone, the form in which unknownOptionNames() lists it.
            const QString typed = argument.section(QLatin1Char('='), 0, 0);
            QString name = typed;
            while (name.startsWith(QLatin1Char('-'))) {
                name.remove(0, 1);
            }
            // The dash is required so that a plain argument spelled like the option is not quoted
            // in its place.
            if (typed.startsWith(QLatin1Char('-')) && name == unknown.constFirst()) {
                return QStringLiteral("unknown option '%1'").arg(typed);
            }
        }
    }
    QString text = parser.errorText();
    // errorText() is a sentence of its own; without its full stop and capital it fits behind the
    // program's name and colon in UsageError.
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    if (!text.isEmpty()) {
        text[0] = text[0].toLower();
    }
    return text;
}

QStringList CommandLine::Arguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

void CommandLine::AcceptToolkitOptions(QCommandLineParser& parser) {
    // By default Qt would read -platform as the short options p, l, a and so on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // QGuiApplication's, QApplication's and the X11 platform's, as Qt
    // documents them.
    static const char* const withValue[] = {
        "platform",      "platformpluginpath", "platformtheme", "plugin",
        "qmljsdebugger", "qwindowgeometry",    "geometry",      "qwindowtitle",
        "title",         "qwindowicon",        "icon",          "session",
        "style",         "stylesheet",         "display",       "name",
        "visual"};
    static const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb",
                                        "sync",    "testability", "cmap"};
    for (const char* name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

CommandLine::Action CommandLine::Parse(QCommandLineParser& parser, const QStringList& arguments,
                                       const QString& noArguments, QString* error) {
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({help, version});
    // parse() only records errors, where process() would print them and exit by itself.
    if (!parser.parse(arguments)) {
        *error = ParseError(parser, arguments);
        return Action::Error;
    }
    if (parser.isSet(help)) {
        return Action::Help;
    }
    if (parser.isSet(version)) {
        return Action::Version;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = noArguments.arg(parser.positionalArguments().constFirst());
        return Action::Error;
    }
    return Action::Run;
}

int CommandLine::Answer(const QString& program, Action action, const QString& error,
                        const QString& helpText) {
    const auto print = [](std::FILE* stream, const QString& text) {
        // fputs takes the text literally, so a percent sign in a message is harmless.
        std::fputs(text.toLocal8Bit().constData(), stream);
    };
    switch (action) {
    case Action::Help:
        print(stdout, helpText);
        return 0;
    case Action::Version:
        print(stdout, VersionText(program));
        return 0;
    case Action::Error:
        print(stderr, UsageError(program, error));
        return kExitUsage;
    case Action::Run:
        break;
    }
    return 0;
}

} // namespace kavoth::cli
