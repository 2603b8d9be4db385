// The encoder's window over a real job: what it shows at the end, and Cancel.
#include "EncoderWindow.h"
#include "EncoderFiles.h"
#include "EncoderSession.h"
#include "EventLoop.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavoth::encoder;
using namespace kavoth::encoder::test;

namespace {

// Each test gets a fresh fixture and so its own temporary folder, which is deleted with the
// fixture. A test may therefore compare the folder's whole contents.
class EncoderWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const QString& name) const { return dir_.path() + "/" + name; }
    EncodeTask task(const QString& name) const {
        return EncoderSession::TaskFor(path(name), entryFor(path(name)), QDir(dir_.path()));
    }
    static QStringList items(const QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            out << list->item(i)->text();
        }
        return out;
    }

    QTemporaryDir dir_;
};

TEST_F(EncoderWindowTest, ListsWhatWasMadeAndWhatFailedAndWhyThenCloses) {
    ASSERT_TRUE(writeWav(path("a.wav"), 4410));
    EncoderWindow window({task("a.wav"), task("gone.wav")}, 2);
    // The spy records only what is emitted after it is made, so it has to exist before Start.
    QSignalSpy finished(&window, &EncoderWindow::jobFinished);
    window.show();
    window.Start();
    // The wait pumps the event loop on this thread, which lets the window receive its events while
    // the job runs.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));

    EXPECT_EQ(items(window.resultList()),
              QStringList(
                  {"Made: " + path("a.mp3"), "Failed: " + path("gone.wav") + ": File not found"}));
    EXPECT_TRUE(window.resultList()->isVisible());
    // The bar must end full although one of the two tracks failed: it counts tracks dealt with,
    // not tracks made.
    EXPECT_EQ(window.overallBar()->value(), window.overallBar()->maximum());
    EXPECT_EQ(window.button()->text(), "Close");
    EXPECT_EQ(window.summaryLabel()->text(), "1 made, 1 failed.");
    // A failure is read before the window goes: no countdown.
    EXPECT_FALSE(window.keepOpenButton()->isVisible());

    // The click is handled before it returns, so visibility is checked at once without running the
    // event loop.
    window.button()->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(EncoderWindowTest, ClosesByItselfWhenEveryTrackWasMadeUnlessKeptOpen) {
    ASSERT_TRUE(writeWav(path("a.wav"), 4410));
    ASSERT_TRUE(writeWav(path("b.wav"), 4410));
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept open" : "left alone");
        EncoderWindow window({task("a.wav"), task("b.wav")}, 2);
        window.setAutoCloseSeconds(2);
        QSignalSpy finished(&window, &EncoderWindow::jobFinished);
        window.show();
        window.Start();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        EXPECT_EQ(window.summaryLabel()->text(), "2 made, 0 failed. Closing in 2 seconds.");
        EXPECT_TRUE(window.keepOpenButton()->isVisible());
        if (keep) {
            window.keepOpenButton()->click();
            EXPECT_EQ(window.summaryLabel()->text(), "2 made, 0 failed.");
            // The 3 seconds outlast the 2-second countdown, so running into the bound proves that
            // the countdown was stopped. This pass takes the full 3 seconds by design.
            EXPECT_FALSE(waitUntil([&] { return !window.isVisible(); }, 3000));
        } else {
            EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5000));
        }
    }
}

TEST_F(EncoderWindowTest, CancelStopsTheJobAndRemovesTheHalfWrittenMp3) {
    // This is 1200 times the length used in the other tests, so that the job is still running when
    // Cancel is clicked.
    ASSERT_TRUE(writeWav(path("long.wav"), 44100 * 120));
    EncoderWindow window({task("long.wav")}, 1);
    QSignalSpy finished(&window, &EncoderWindow::jobFinished);
    window.show();
    window.Start();
    // Waiting for some progress makes the cancel hit a track already being encoded, not one that
    // has yet to begin.
    ASSERT_TRUE(waitUntil([&] { return window.Job().Progress().currentFraction > 0.0; }));
    EXPECT_EQ(window.button()->text(), "Cancel");
    window.button()->click();
    // The click only asks for the stop; the list and the folder are checked after the job has
    // reported its end.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));

    EXPECT_EQ(items(window.resultList()), QStringList({"Cancelled: " + path("long.wav")}));
    // The source must survive and no .mp3 may remain beside it.
    EXPECT_EQ(folderContents(dir_.path()), QStringList({"long.wav"}));
}

} // namespace
