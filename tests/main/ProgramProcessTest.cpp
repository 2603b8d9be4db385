// The real program as a process: driven over D-Bus as the README shows,
// ended by SIGTERM, it closes as Exit does and saves its settings.

#include "ProgramProcess.h"
#include "support/TestWav.h"

TEST_F(ProgramProcessTest, SigtermClosesLikeExitAndSavesTheSettings) {
    UseCaptureDevice();
    Start();
    Send(3100);
    // Sound has reached the file when the signal comes.
    ASSERT_TRUE(WaitForTrack("Track001.wav", 16 * 1024));

    Signal(SIGTERM);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(Settings().contains("\"TrackCount\"=dword:00000001")) << Settings().toStdString();
    // The running recording was ended with a file that opens.
    const kavoth::test::TestWav track = kavoth::test::ReadWav(OutDir() + "/Track001.wav");
    ASSERT_TRUE(track.opened);
    EXPECT_GT(track.info.frames, 0);
}

namespace {

QByteArray Content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A program ended by a crash, a power cut or a kill saves nothing at close:
// what the next track's name is made of must be stored before its file is
// created, or the next start names its first track as an earlier one and
// truncates that recording.
TEST_F(ProgramProcessTest, AKilledProgramNeverMakesTheNextOneOverwriteATrack) {
    const QString namesKey = "Software\\Kavoth\\Track Names";
    WriteSetting(namesKey, "TrackNameList", QString("Intro\r\n"));
    UseCaptureDevice();
    Start();
    Send(3100);
    // Each earlier track holds sound when the program dies.
    ASSERT_TRUE(WaitForTrack("Intro.wav", 64 * 1024));
    Send(3100);
    ASSERT_TRUE(WaitForTrack("Track002.wav", 64 * 1024));
    Kill();
    EXPECT_EQ(ReadSetting("Software\\Kavoth", "TrackCount", 0).toInt(), 2);
    EXPECT_EQ(ReadSetting(namesKey, "TrackNameList", QString("unread")).toString().toStdString(),
              "");

    const QStringList earlier = {"Intro.wav", "Track002.wav"};
    QList<QByteArray> recorded;
    for (const QString& name : earlier) {
        recorded << Content(OutDir() + "/" + name);
    }
    Start();
    Send(3100);
    const auto earlierChanged = [&] {
        for (qsizetype i = 0; i < earlier.size(); ++i) {
            if (Content(OutDir() + "/" + earlier[i]) != recorded[i]) {
                return true;
            }
        }
        return false;
    };
    // The new track's file, or an earlier one taken over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(OutDir() + "/Track003.wav") || earlierChanged(); }, 20000));
    EXPECT_FALSE(earlierChanged());
    EXPECT_TRUE(QFile::exists(OutDir() + "/Track003.wav"));
    EXPECT_EQ(QDir(OutDir()).entryList(QDir::Files).size(), 3);
}
