// The three programs' command lines as a terminal sees them: help and
// version answered without a display, a bad command line refused with the
// usual exit status before any window opens, and manual pages that document
// the options the help lists.

#include "ProgramRun.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kavoth::test::NoDisplayEnvironment;
using kavoth::test::ProgramRun;
using kavoth::test::RunProgram;

namespace {

struct Program {
    QString name;
    QString path;
};

const Program kRecorder{"kavoth-recorder", KAVOTH_RECORDER};
const Program kSplit{"kavoth-split", KAVOTH_SPLIT};
const Program kEncoder{"kavoth-mp3-encoder", KAVOTH_MP3_ENCODER};

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_.isValid());
        // The splitter's help shows the stored settings: an empty store here.
        env_.insert("XDG_CONFIG_HOME", config_.path());
        env_.insert("XDG_CONFIG_DIRS", config_.path());
    }

    ProgramRun Run(const Program& program, const QStringList& arguments) const {
        return RunProgram(program.path, arguments, env_);
    }

    QTemporaryDir config_;
    QProcessEnvironment env_ = NoDisplayEnvironment();
};

// Every option the text names: "-x" and "--word-word", not the dashes inside
// words such as "kavoth-split" or "part-way".
QSet<QString> OptionsIn(const QString& text) {
    static const QRegularExpression option(
        QStringLiteral("(?<![\\w-])(--[a-z][a-z0-9-]*[a-z0-9]|-[a-zA-Z](?![\\w-]))"));
    QSet<QString> options;
    for (const auto& match : option.globalMatch(text)) {
        options.insert(match.captured(1));
    }
    return options;
}

TEST_F(CommandLine, HelpAndVersionAreAnsweredWithoutADisplay) {
    for (const Program& program : {kRecorder, kSplit, kEncoder}) {
        SCOPED_TRACE(program.name.toStdString());
        const ProgramRun help = Run(program, {"--help"});
        ASSERT_TRUE(help.finished);
        EXPECT_EQ(help.status, QProcess::NormalExit);
        EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith("Usage: " + program.name + " [OPTION]..."))
            << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("--version")) << help.out.toStdString();
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(Run(program, {"-h"}).out, help.out);

        const ProgramRun version = Run(program, {"--version"});
        ASSERT_TRUE(version.finished);
        EXPECT_EQ(version.status, QProcess::NormalExit);
        EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
        EXPECT_EQ(version.out, program.name + " (Kavoth Audio Recorder) " KAVOTH_VERSION "\n");
        EXPECT_EQ(version.err, "");
    }
}

// Without a display a window cannot open: a program that tried would abort
// instead of answering.
TEST_F(CommandLine, ABadCommandLineIsAUsageErrorBeforeAnyWindow) {
    struct Case {
        Program program;
        QStringList arguments;
        QString message;
    };
    const Case cases[] = {
        {kRecorder, {"--bogus"}, "unknown option '--bogus'"},
        {kRecorder, {"-x"}, "unknown option '-x'"},
        {kRecorder, {"--verbose=yes"}, "unexpected value after '--verbose'"},
        {kRecorder, {"side-a.wav"}, "unexpected argument 'side-a.wav'"},
        {kEncoder, {"--bogus"}, "unknown option '--bogus'"},
        {kEncoder, {"--playlist"}, "missing value after '--playlist'"},
        {kEncoder, {"session.m3u"}, "unexpected argument 'session.m3u'"},
        {kSplit, {"--bogus"}, "unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.program.name + " " + c.arguments.join(' ')).toStdString());
        const ProgramRun run = Run(c.program, c.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.startsWith(c.program.name + ": " + c.message)) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith("Try '" + c.program.name + " --help'.\n"))
            << run.err.toStdString();
    }
}

// On the ALSA path, without a display: the devices under a header line per
// direction, each as the number the settings store, a tab and the name, the
// default device first and the numbers following the lines. A file device of
// this test's own ALSA configuration is among them.
TEST_F(CommandLine, ListDevicesPrintsTheAlsaDevicesWithoutADisplay) {
    QFile config(config_.filePath("asound.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<confdir:alsa.conf>\n"
                 "pcm.kavoth_cli_device {\n"
                 "    type file\n"
                 "    slave.pcm \"null\"\n"
                 "    infile \"/dev/zero\"\n"
                 "    file \"/dev/null\"\n"
                 "    format \"raw\"\n"
                 "    hint { show on description \"Kavoth command line test\" }\n"
                 "}\n");
    config.close();
    QProcessEnvironment env = env_;
    env.insert("ALSA_CONFIG_PATH", config.fileName());
    env.insert("KAVOTH_SOUND_SYSTEM", "alsa");
    env.insert("PULSE_SERVER", "unix:" + config_.filePath("none"));

    const ProgramRun run = RunProgram(kRecorder.path, {"--list-devices"}, env);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");
    const QStringList lines = run.out.split('\n');
    ASSERT_GE(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(lines.front(), "Input devices:");
    EXPECT_EQ(lines.back(), ""); // the last line ends too
    const qsizetype outputs = lines.indexOf("Output devices:");
    ASSERT_GT(outputs, 0) << run.out.toStdString();
    static const QRegularExpression device(QStringLiteral("^(-?\\d+)\t(.+)$"));
    const auto check = [&](qsizetype first, qsizetype end, const char* direction) {
        SCOPED_TRACE(direction);
        bool listed = false;
        for (qsizetype i = first; i < end; ++i) {
            const QRegularExpressionMatch match = device.match(lines[i]);
            ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
            EXPECT_EQ(match.captured(1).toInt(), int(i - first) - 1) << lines[i].toStdString();
            listed = listed || match.captured(2).startsWith("kavoth_cli_device");
        }
        EXPECT_TRUE(listed) << run.out.toStdString();
    };
    check(1, outputs, "input");
    check(outputs + 1, lines.size() - 1, "output");
}

TEST_F(CommandLine, ManualPagesDocumentTheOptionsTheHelpLists) {
    QProcessEnvironment manEnv = env_;
    // Plain ASCII, and lines long enough that no option is broken at a hyphen.
    manEnv.insert("LC_ALL", "C");
    manEnv.insert("MANWIDTH", "2000");
    for (const Program& program : {kRecorder, kSplit, kEncoder}) {
        SCOPED_TRACE(program.name.toStdString());
        const ProgramRun help = Run(program, {"--help"});
        const ProgramRun page =
            RunProgram("man", {"-l", KAVOTH_MAN_DIR "/" + program.name + ".1"}, manEnv);
        ASSERT_TRUE(page.finished);
        ASSERT_EQ(page.exitCode, 0) << page.err.toStdString();
        EXPECT_TRUE(page.out.contains(program.name + " - ")) << page.out.toStdString();
        const QSet<QString> helpOptions = OptionsIn(help.out);
        EXPECT_TRUE(helpOptions.contains("--help")) << help.out.toStdString();
        EXPECT_EQ(OptionsIn(page.out), helpOptions) << page.out.toStdString();
    }
}

} // namespace
