// The window as it opens: menus, shortcuts, the idle look, the status bar
// and its panels' widths, the recording format and the resize rule.

#include "MainWindowFixture.h"
#include "support/Control.h"

#include "controls/TBitmapSlider.h"
#include "dialogs/TFormRecorderOptions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>

#include <vector>

namespace {

// Checks the main window's look and its small rules without recording anything. The fixture gives
// each test a new window in an empty scratch folder, with the first-run questions already
// answered, so the values seen at opening are defaults. The tests reach widgets by object name,
// change them through the options form, the sliders or remote messages, and then read back labels,
// geometry and the controller. Format tests must call ApplyRecordingFormat after setting the combo
// boxes and before reading results. Two helpers serve them: one finds a menu item by its captions,
// the other works out the width a label's text needs.
struct MenuItem {
    const char* menu;
    const char* caption;
    const char* shortcut;
    bool visible;
};

// Compares captions exactly, ampersands included, so a moved accelerator key counts as a missing
// item. It looks one level deep: top-level entries without a menu are skipped and submenus are not
// entered. The first match wins, and null means not found, which the caller has to test before
// using the result.
QAction* FindItem(QMenuBar* bar, const QString& menu, const QString& caption) {
    for (QAction* top : bar->actions()) {
        if (top->text() == menu && top->menu()) {
            for (QAction* item : top->menu()->actions()) {
                if (item->text() == caption) {
                    return item;
                }
            }
        }
    }
    return nullptr;
}

// What a label needs to show its whole text on one line in the font it is
// drawn with: the text's advance, the frame and the style sheet's padding.
int WholeTextWidth(const QLabel* label) {
    const QMargins frame = label->contentsMargins();
    // The margin is one number that applies to both sides, hence the doubling. A text 100 pixels
    // wide with a frame of 2 on each side and a margin of 3 needs 100 + 2 + 2 + 6 = 110.
    return label->fontMetrics().horizontalAdvance(label->text()) + frame.left() + frame.right() +
           2 * label->margin();
}

} // namespace

TEST_F(MainWindowTest, MenusCarryTheirCaptionsShortcutsAndVisibility) {
    // Items marked false must still exist in their menu; they are merely hidden. An empty shortcut
    // string means the item must have none, since an empty key sequence converts to an empty
    // string.
    const MenuItem items[] = {
        {"&Session", "&Clear", "Ctrl+W", true},
        {"&Session", "&Destination", "", false},
        {"&Session", "&Empty Folder", "", false},
        {"&Session", "&Export to M3U List", "", true},
        {"&Session", "E&xit", "", true},
        {"&Input", "&Edit", "", false},
        {"&Input", "P&revious", "Ctrl+R", true},
        {"&Input", "&Play", "Ctrl+P", true},
        {"&Input", "&Next", "Ctrl+N", true},
        {"&Input", "Record/Split", "F12", true},
        {"&Input", "&Rename", "", true},
        {"&Input", "Stop", "F10", true},
        {"MP3", "Convert Files to MP3", "Ctrl+M", true},
        {"&Options", "Audio &Source Data", "", true},
        {"&Options", "&Devices", "Ctrl+D", true},
        {"&Options", "Disable time counters", "", true},
        {"&Options", "&Filters", "", false},
        {"&Options", "&Font", "Ctrl+F", true},
        {"&Options", "&General Options", "Ctrl+G", true},
        {"&Options", "&Timer", "", true},
        {"&Options", "Track &Names", "", true},
        {"&Help", "&About", "", true},
        {"&Help", "&Index", "Ctrl+H", true},
        {"&Help", "&FAQ", "", true},
    };
    for (const MenuItem& m : items) {
        SCOPED_TRACE(m.caption);
        QAction* item = FindItem(window->menuBar(), m.menu, m.caption);
        // Stops the test here, because the checks below dereference the item.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->shortcut().toString(), QString(m.shortcut));
        EXPECT_EQ(item->isVisible(), m.visible);
    }
}

TEST_F(MainWindowTest, OpensIdleWithTheDesignValues) {
    EXPECT_EQ(window->windowTitle(), "Kavoth Audio Recorder");
    EXPECT_EQ(window->width(), 588);
    EXPECT_EQ(window->height(), 360);
    // The single row is the heading row: the titles are read from row 0 below, and Cell takes the
    // column first. Tracks therefore start at row 1.
    EXPECT_EQ(Control<QTableView>(window, "Grid")->model()->rowCount(), 1);
    EXPECT_EQ(Control<QTableView>(window, "Grid")->model()->columnCount(), 4);
    const QStringList titles = {"Nb", "Track Name", "Time", "Size (kB)"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(window->Cell(c, 0), titles[c]);
    }
    // The name column takes the window's width less 200, here 388.
    EXPECT_EQ(Control<QTableView>(window, "Grid")->columnWidth(1), 588 - 200);
    EXPECT_EQ(window->Controller().state(), RecorderController::State::Idle);
    // The window is never shown in this test, so isVisible would be false for every child and
    // prove nothing. isVisibleTo tells whether the label would appear once the window is shown.
    EXPECT_FALSE(Control<QLabel>(window, "ledRecordOn")->isVisibleTo(window.get()));
    EXPECT_FALSE(Control<QLabel>(window, "lblTime")->isVisibleTo(window.get()));
    EXPECT_FALSE(Control<QLabel>(window, "lblUseFilters")->isVisibleTo(window.get()));
    EXPECT_FALSE(Control<QLabel>(window, "lblMute")->isVisibleTo(window.get()));
    EXPECT_TRUE(Control<QAction>(window, "miGeneralOptions")->isEnabled());
    EXPECT_EQ(Control<QLabel>(window, "StatusPanel0")->text(), "Output Folder");
    // The fixture makes this folder the current directory before it creates the window, and the
    // window takes it as its output folder.
    EXPECT_EQ(window->OutputFolder(), OutDir());
    EXPECT_EQ(Control<QLabel>(window, "StatusPanel2")->text(), "44100 Hz; 16 Bits; Stereo");
    EXPECT_EQ(window->SessionPlaylistPath(), OutDir() + "/kavothaudiorecorder.m3u");
    EXPECT_EQ(Control<QLabel>(window, "lblWhideGateStr")->text(), "269 ms");
    EXPECT_EQ(Control<QLabel>(window, "lblMinSecStr")->text(), "132 s");
    EXPECT_EQ(Control<QLabel>(window, "lblVolume")->text(), "100 %");
    EXPECT_EQ(Control<TBitmapSlider>(window, "NoiseGate")->Position(), 132);
    EXPECT_EQ(Control<TBitmapSlider>(window, "Volume")->Position(), 100);
    EXPECT_EQ(window->Controller().TrackCounter(), 0);
}

TEST_F(MainWindowTest, RecordingFormatFollowsTheOptions) {
    struct Case {
        const char* mode;
        const char* bits;
        const char* rate;
        const char* text;
        int bytesPerSecond;
    };
    // The byte rate is sample rate times bytes per sample times channels: 96000 * 3 * 2 = 576000
    // for 24-bit stereo. The rates are given both with and without a thousands separator, and both
    // spellings must be understood.
    const Case cases[] = {
        {"Mono", "8", "22,050", "22050 Hz; 8 Bits; Mono", 22050},
        {"Stereo", "16", "44,100", "44100 Hz; 16 Bits; Stereo", 176400},
        {"Stereo", "8", "48,000", "48000 Hz; 8 Bits; Stereo", 96000},
        {"Mono", "16", "36,000", "36000 Hz; 16 Bits; Mono", 72000},
        {"Stereo", "24", "96,000", "96000 Hz; 24 Bits; Stereo", 576000},
        {"Mono", "24", "44,100", "44100 Hz; 24 Bits; Mono", 132300},
        {"Stereo", "16", "192,000", "192000 Hz; 16 Bits; Stereo", 768000},
        {"Stereo", "24", "176400", "176400 Hz; 24 Bits; Stereo", 1058400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Control<QComboBox>(Control<TFormRecorderOptions>(window, "FormRecorderOptions"), "cbMode")
            ->setCurrentText(c.mode);
        Control<QComboBox>(Control<TFormRecorderOptions>(window, "FormRecorderOptions"), "cbBits")
            ->setCurrentText(c.bits);
        Control<QComboBox>(Control<TFormRecorderOptions>(window, "FormRecorderOptions"),
                           "cbSampleRate")
            ->setCurrentText(c.rate);
        // Called once mode, bits and rate are all set, so the checks see the complete combination
        // and not a mix with the previous case.
        window->ApplyRecordingFormat();
        EXPECT_EQ(Control<QLabel>(window, "StatusPanel2")->text(), c.text);
        EXPECT_EQ(window->BytesPerSecond(), c.bytesPerSecond);
        // The window and the recorder each report a byte rate; they have to agree, or the size and
        // time shown would not match the sound recorded.
        EXPECT_EQ(window->Controller().Recorder().format().bytesPerSecond(), c.bytesPerSecond);
        EXPECT_EQ(window->Controller().Recorder().format().bitsPerSample, std::atoi(c.bits));
    }
}

TEST_F(MainWindowTest, OutputFolderDropsTrailingSeparators) {
    window->SetOutputFolder(OutDir() + "//");
    EXPECT_EQ(window->OutputFolder(), OutDir());
    // The options form holds the folder too and must receive the trimmed path, not the text passed
    // in.
    EXPECT_EQ(Control<TFormRecorderOptions>(window, "FormRecorderOptions")->Directory(), OutDir());
    // The root is the exception to the trimming: dropping its only separator would leave an empty
    // path.
    window->SetOutputFolder("/");
    EXPECT_EQ(window->OutputFolder(), "/");
}

TEST_F(MainWindowTest, NarrowWindowSnapsBackTo588) {
    // Qt holds back resize events for a hidden widget, so the window has to be visible for the
    // resize rule to run.
    window->show();
    window->resize(400, 300);
    EXPECT_EQ(window->width(), 588);
    window->resize(900, 500);
    // 900 less the fixed 200 leaves 700 for the name column.
    EXPECT_EQ(Control<QTableView>(window, "Grid")->columnWidth(1), 700);
}

TEST_F(MainWindowTest, AutoStartAndAutoTrackExcludeEachOtherAndRuleAllowMute) {
    // Ticked first, so that finding it unticked after Auto Track comes on proves that the window
    // cleared it.
    Control<QCheckBox>(window, "cbAllowMute")->setChecked(true);
    window->HandleRemoteMessage(3800); // Auto Track on
    EXPECT_TRUE(Control<QCheckBox>(window, "cbAutoTrack")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(window, "cbAllowMute")->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(window, "cbAllowMute")->isChecked());
    window->HandleRemoteMessage(3600); // Auto Start on: Auto Track goes off
    EXPECT_TRUE(Control<QCheckBox>(window, "cbAutoStart")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(window, "cbAutoTrack")->isChecked());
    // Auto Start off. With both modes off Allow Mute can be used again, but its earlier tick does
    // not come back.
    window->HandleRemoteMessage(3700);
    EXPECT_FALSE(Control<QCheckBox>(window, "cbAutoStart")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(window, "cbAllowMute")->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(window, "cbAllowMute")->isChecked());
}

// The switches of the auto-split panel show their whole captions, apart
// from each other and from the preset row, inside the panel.
TEST_F(MainWindowTest, SplitSwitchesShowTheirWholeCaptions) {
    std::vector<QWidget*> controls;
    for (const char* name :
         {"cbAllowMute", "cbAutoTrack", "cbAutoStart", "cbAllowMaxRec", "cbQuietCut"}) {
        auto* box = Control<QCheckBox>(window, name);
        SCOPED_TRACE(name);
        EXPECT_GE(box->width(), box->sizeHint().width());
        // A widget's geometry is in its parent's coordinates, so it can be compared directly with
        // the parent's own rectangle.
        EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry()));
        controls.push_back(box);
    }
    controls.push_back(Control<QWidget>(window, "cbAutoTrackName"));
    controls.push_back(Control<QWidget>(window, "pbAutoRackName"));
    // Takes each pair once and never a control with itself, which would always intersect. The
    // comparison means something only while all these controls share one parent.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << " and "
                << controls[j]->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, SliderLabelsFollowTheirSliders) {
    // The expected texts fit about 33.6 ms per step, rounded: position 8 gives 268.8, shown as
    // 269. Shorter numbers are padded with a leading space, which is part of the text.
    const std::pair<int, const char*> gates[] = {{2, " 67 ms"}, {8, "269 ms"}, {20, "672 ms"}};
    for (const auto& [position, text] : gates) {
        Control<TBitmapSlider>(window, "WhideGate")->SetPosition(position);
        EXPECT_EQ(Control<QLabel>(window, "lblWhideGateStr")->text(), text);
    }
    Control<TBitmapSlider>(window, "MinSec")->SetPosition(5);
    EXPECT_EQ(Control<QLabel>(window, "lblMinSecStr")->text(), " 5 s");
    Control<TBitmapSlider>(window, "Volume")->SetPosition(250);
    EXPECT_EQ(Control<QLabel>(window, "lblVolume")->text(), "250 %");
}

// The caption and the recording format stand whole in the status bar, in
// the fonts this machine has, for every format the options offer and after
// the panels' font changes; the folder takes the room between them.
TEST_F(MainWindowTest, StatusBarPanelsShowTheirWholeTexts) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* bar = Control<QStatusBar>(window, "sbOutputFolder");
    auto* caption = Control<QLabel>(window, "StatusPanel0");
    auto* folder = Control<QLabel>(window, "StatusPanel1");
    auto* format = Control<QLabel>(window, "StatusPanel2");
    auto* options = Control<TFormRecorderOptions>(window, "FormRecorderOptions");
    auto* rates = Control<QComboBox>(options, "cbSampleRate");
    auto checkPanels = [&] {
        // Text and style changes only post a layout request. Delivering it and activating the
        // layout at once makes the widths below current rather than those of the previous text or
        // font.
        QCoreApplication::sendPostedEvents();
        bar->layout()->activate();
        SCOPED_TRACE(format->text().toStdString());
        EXPECT_EQ(caption->text(), "Output Folder");
        EXPECT_GE(caption->width(), WholeTextWidth(caption));
        EXPECT_GE(format->width(), WholeTextWidth(format));
        EXPECT_LE(format->geometry().right(), bar->contentsRect().right());
        EXPECT_GT(folder->width(), 0);
        // right() is the last pixel inside a widget, so strict comparison still allows panels that
        // touch: one at 0 with width 50 ends at 49 and the next may start at 50.
        EXPECT_LT(caption->geometry().right(), folder->geometry().left());
        EXPECT_LT(folder->geometry().right(), format->geometry().left());
    };
    for (const char* mode : {"Mono", "Stereo"}) {
        for (const char* bits : {"8", "16", "24"}) {
            // Runs over the box's own entries, so a rate added to the options is covered without a
            // change here.
            for (int rate = 0; rate < rates->count(); ++rate) {
                Control<QComboBox>(options, "cbMode")->setCurrentText(mode);
                Control<QComboBox>(options, "cbBits")->setCurrentText(bits);
                rates->setCurrentIndex(rate);
                window->ApplyRecordingFormat();
                checkPanels();
            }
        }
    }
    // The longest text goes on to the fonts below.
    ASSERT_EQ(format->text(), "192000 Hz; 24 Bits; Stereo");

    // Another face, a bold weight, a bigger size: each changes the panels'
    // font, whose metrics the check then reads.
    const QString sheet = window->styleSheet();
    for (const char* font :
         {"font-family: \"DejaVu Serif\";", "font-weight: bold;", "font-size: 15px;"}) {
        SCOPED_TRACE(font);
        const QFont before = format->font();
        // Built from the original sheet each time, so the font changes do not pile up. The added
        // rule comes last, which lets it win over an equally specific one before it.
        window->setStyleSheet(sheet + QString(" QStatusBar QLabel { %1 }").arg(font));
        // Shows that the rule reached the label; otherwise the check would only repeat the
        // previous font. QFont compares what was requested, so this holds even where the named
        // family is not installed.
        ASSERT_NE(format->font(), before);
        checkPanels();
    }
    window->setStyleSheet(sheet);
    // The panels must also fit again after the font returns to the original.
    checkPanels();
}
