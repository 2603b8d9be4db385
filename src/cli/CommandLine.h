#pragma once
// What the programs' command lines have in common: the version line, the
// usage error and its exit status, and the options the Qt toolkit reads for
// itself. The programs with a window read their options before the
// application object exists, so that --help and --version need no display;
// those parsers must let the toolkit's options through untouched.
//
// Needs no application object. Pure: callable from any thread.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace kavoth::cli {

class CommandLine {
public:
    CommandLine() = delete;

    // Bad command line: unknown option, missing value, unexpected argument.
    static constexpr int kExitUsage = 2;

    // What a parsed command line asks for.
    enum class Action { Run, Help, Version, Error };

    // Reads `arguments` with `parser`, to which the program has added its
    // own options; -h/--help and --version are added here. Help and Version
    // come before anything else; a positional argument is an error worded
    // by `noArguments` ("%1" the argument). Run means the program's own
    // options may be read from `parser`.
    static Action Parse(QCommandLineParser& parser, const QStringList& arguments,
                        const QString& noArguments, QString* error);

    // Answers Help (the help text on standard output), Version (the version
    // line) and Error (the usage error on standard error) and returns the
    // exit status; Run asks for nothing to be said and returns 0.
    static int Answer(const QString& program, Action action, const QString& error,
                      const QString& helpText);

    // "kavoth-split (Kavoth Audio Recorder) 3.6.4" and a newline.
    static QString VersionText(const QString& program);

    // "<program>: <message>" and where to find the help, for standard error.
    static QString UsageError(const QString& program, const QString& message);

    // Why `parser` refused `arguments`, worded as the splitter words it:
    // "unknown option '--bogus'", with the option as it was typed.
    static QString ParseError(const QCommandLineParser& parser, const QStringList& arguments);

    // The arguments as the application object decodes them, the program's
    // name first.
    static QStringList Arguments(int argc, const char* const* argv);

    // Makes `parser` accept the toolkit's own options (-platform NAME,
    // -style NAME, -session ID, -reverse, ...), in either spelling, without
    // listing them in its help. Single-dash words then parse as long
    // options, as the toolkit reads them.
    static void AcceptToolkitOptions(QCommandLineParser& parser);
};

} // namespace kavoth::cli
