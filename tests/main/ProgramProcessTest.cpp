// The real program as a process: driven over D-Bus as the README shows,
// ended by SIGTERM, it closes as Exit does and saves its settings.

#include "ProgramProcess.h"

#include <sndfile.h>

TEST_F(ProgramProcessTest, SigtermClosesLikeExitAndSavesTheSettings) {
    UseCaptureDevice();
    Start();
    Send(3100);
    ASSERT_TRUE(WaitForTrack("Track001.wav"));

    Signal(SIGTERM);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(Settings().contains("\"TrackCount\"=dword:00000001")) << Settings().toStdString();
    // The running recording was ended with a file that opens.
    SF_INFO info{};
    SNDFILE* track =
        sf_open(QFile::encodeName(OutDir() + "/Track001.wav").constData(), SFM_READ, &info);
    ASSERT_NE(track, nullptr);
    EXPECT_GT(info.frames, 0);
    sf_close(track);
}
