// The sound libraries' messages: off the terminal while the log is silent,
// in the log when it is asked for, and standard error as it was afterwards,
// whatever the probe did.

#include "audio/SoundLibraryLog.h"

#include <QLoggingCategory>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include <dlfcn.h>
#include <unistd.h>

using kavoth::audio::SoundLibraryLog;

namespace {

// What the process writes on standard error, at the descriptor where the
// libraries write, while the capture lasts.
class ErrorCapture {
public:
    ErrorCapture() {
        EXPECT_TRUE(file_.open());
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~ErrorCapture() { Take(); }

    QString Take() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
            file_.seek(0);
            text_ = QString::fromLocal8Bit(file_.readAll());
        }
        return text_;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
    QString text_;
};

// The messages of the sound libraries' category while the capture lasts.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&Collect); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList messages;

private:
    static void Collect(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (QLatin1String(context.category) == QLatin1String("kavoth.sound")) {
            messages << text;
        }
    }
    QtMessageHandler previous_ = nullptr;
};
QStringList LogCapture::messages;

// The log speaks for the length of a test.
class LogAskedFor {
public:
    LogAskedFor() { SoundLibraryLog::ShowMessages(); }
    ~LogAskedFor() { QLoggingCategory::setFilterRules(QString()); }
};

void Probe() {
    std::fputs("probe\n", stderr);
    EXPECT_EQ(::write(STDERR_FILENO, "raw\n", 4), 4);
}

TEST(SoundLibraryLog, QuietlyKeepsTheProbeOffStandardErrorUnlessAskedFor) {
    {
        ErrorCapture err;
        SoundLibraryLog::Quietly(Probe);
        std::fputs("after\n", stderr);
        EXPECT_EQ(err.Take(), "after\n");
    }
    {
        ErrorCapture err;
        EXPECT_THROW(SoundLibraryLog::Quietly([] {
                         Probe();
                         throw std::runtime_error("no sound system");
                     }),
                     std::runtime_error);
        std::fputs("after\n", stderr);
        EXPECT_EQ(err.Take(), "after\n");
    }
    {
        LogAskedFor verbose;
        ErrorCapture err;
        SoundLibraryLog::Quietly(Probe);
        EXPECT_EQ(err.Take(), "probe\nraw\n");
    }
}

// ALSA's own message for a device its configuration does not define.
TEST(SoundLibraryLog, AlsaSpeaksOnlyThroughTheLog) {
    void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (alsa == nullptr) {
        GTEST_SKIP() << "ALSA is not installed here";
    }
    using PcmOpen = int (*)(void** pcm, const char* name, int stream, int mode);
    const auto open = reinterpret_cast<PcmOpen>(::dlsym(alsa, "snd_pcm_open"));
    ASSERT_NE(open, nullptr);
    const auto openMissingDevice = [open] {
        void* pcm = nullptr;
        EXPECT_LT(open(&pcm, "kavoth_no_such_device", 1 /* capture */, 0), 0);
    };
    SoundLibraryLog::Install();

    LogCapture::messages.clear();
    {
        LogCapture log;
        ErrorCapture err;
        openMissingDevice();
        EXPECT_EQ(err.Take(), "");
    }
    EXPECT_EQ(LogCapture::messages, QStringList());

    {
        LogAskedFor verbose;
        LogCapture log;
        ErrorCapture err;
        openMissingDevice();
        EXPECT_EQ(err.Take(), "");
    }
    ASSERT_FALSE(LogCapture::messages.isEmpty());
    EXPECT_TRUE(LogCapture::messages.last().startsWith("ALSA lib "))
        << LogCapture::messages.last().toStdString();
    EXPECT_TRUE(LogCapture::messages.last().endsWith("Unknown PCM kavoth_no_such_device"))
        << LogCapture::messages.last().toStdString();
}

} // namespace
