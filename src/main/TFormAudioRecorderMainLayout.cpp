// Construction of the main window's widgets: menus, tool bar, track list,
// bottom panel and status bar. Positions inside the bottom panel are fixed,
// as the window's design gives them.

#include "main/TFormAudioRecorderMain.h"

#include "controls/AudioGraphics.h"
#include "controls/ControlNames.h"
#include "controls/TBitmapSlider.h"
#include "controls/TLevelMeter.h"
#include "main/TTrackGrid.h"
#include "playlist/TM3uListBox.h"
#include "settings/SplitSettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The menu owns the new action, so callers keep the returned pointer but never delete it. Leaving
// out the key gives an empty sequence, and the item then has no shortcut. The ampersand in a
// caption marks the letter that picks the item while the menu is open; it is separate from the
// shortcut.
QAction* AddItem(QMenu* menu, const QString& caption, const QKeySequence& key = {}) {
    QAction* action = menu->addAction(caption);
    // The shortcuts are the main window's: F12 or Ctrl+W typed in the help
    // window or another free window must not record or clear the list.
    if (!key.isEmpty()) {
        action->setShortcut(key);
    }
    return action;
}

// Meant for panels without a layout: the rectangle is in the parent's coordinates and stays as
// given when the window is resized. The parent owns the label, so no caller has to delete it.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

// A status bar panel exactly as wide as its text in the font it is drawn
// with, its frame and padding included. A new text, font or style sheet
// makes the status bar ask for the size again, so the panel follows each.
class TextWidePanel : public QLabel {
public:
    // With a fixed horizontal policy the size hint is the only width a layout may give the panel,
    // so neither spare room nor a lack of it changes the width. The height stays flexible.
    explicit TextWidePanel(QWidget* parent) : QLabel(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    // Takes the wider of two measures, QLabel's own hint and the text's advance with its margins,
    // so the result is never below what QLabel asks for. The height is QLabel's alone.
    QSize sizeHint() const override {
        const QSize label = QLabel::sizeHint();
        const QMargins frame = contentsMargins();
        // margin() is a single value that applies on both sides, hence the factor 2, while the
        // contents margins are added left and right. A text 80 pixels wide with contents margins
        // of 2 and a margin of 1 needs 80 + 2 + 2 + 2 = 86; if QLabel asks for 84, the panel gets
        // 86.
        const int text = fontMetrics().horizontalAdvance(this->text()) + frame.left() +
                         frame.right() + 2 * margin();
        return {std::max(label.width(), text), label.height()};
    }
    // The same as the preferred size, so a layout that asks for the minimum is not told that the
    // panel could be narrower than its text.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

// Fills the menu and action members, then connects actions to the window's slots. It has to run
// before NameControls, which passes these pointers on by value and would otherwise pass on unset
// ones.
void TFormAudioRecorderMain::BuildMenus() {
    // QMainWindow creates its menu bar at the first call of menuBar() and owns it, so there is
    // nothing to install afterwards.
    QMenuBar* bar = menuBar();

    miSession = bar->addMenu("&Session");
    miNew = AddItem(miSession, "&Clear", QKeySequence(Qt::CTRL | Qt::Key_W));
    miDestination = AddItem(miSession, "&Destination");
    // A hidden action is still a full object: its member is valid for NameControls and for code
    // that wants to show the item later. The same holds for miEmptyFolder, Split1 and miFilters.
    miDestination->setVisible(false);
    miEmptyFolder = AddItem(miSession, "&Empty Folder");
    miEmptyFolder->setVisible(false);
    ExporttoM3UList1 = AddItem(miSession, "&Export to M3U List");
    miExit = AddItem(miSession, "E&xit");

    miInput = bar->addMenu("&Input");
    Split1 = AddItem(miInput, "&Edit");
    Split1->setVisible(false);
    miPrevious = AddItem(miInput, "P&revious", QKeySequence(Qt::CTRL | Qt::Key_R));
    miPlay = AddItem(miInput, "&Play", QKeySequence(Qt::CTRL | Qt::Key_P));
    miNext = AddItem(miInput, "&Next", QKeySequence(Qt::CTRL | Qt::Key_N));
    miRecord = AddItem(miInput, "Record/Split", QKeySequence(Qt::Key_F12));
    Rename1 = AddItem(miInput, "&Rename");
    miStop = AddItem(miInput, "Stop", QKeySequence(Qt::Key_F10));

    miMP3 = bar->addMenu("MP3");
    miMP3Encoder = AddItem(miMP3, "Convert Files to MP3", QKeySequence(Qt::CTRL | Qt::Key_M));

    miOptions = bar->addMenu("&Options");
    miAudioSourceData = AddItem(miOptions, "Audio &Source Data");
    miInputDevice = AddItem(miOptions, "&Devices", QKeySequence(Qt::CTRL | Qt::Key_D));
    miDisableTimeCounters = AddItem(miOptions, "Disable time counters");
    // Qt flips the check mark before it emits triggered, so the connected slot already sees the
    // new state and must not toggle it again.
    miDisableTimeCounters->setCheckable(true);
    miFilters = AddItem(miOptions, "&Filters");
    miFilters->setVisible(false);
    miFont = AddItem(miOptions, "&Font", QKeySequence(Qt::CTRL | Qt::Key_F));
    miGeneralOptions = AddItem(miOptions, "&General Options", QKeySequence(Qt::CTRL | Qt::Key_G));
    miTimer = AddItem(miOptions, "&Timer");
    miTrackNames = AddItem(miOptions, "Track &Names");

    miHelp = bar->addMenu("&Help");
    miAbout = AddItem(miHelp, "&About");
    miIndex = AddItem(miHelp, "&Index", QKeySequence(Qt::CTRL | Qt::Key_H));
    miFAQ = AddItem(miHelp, "&FAQ");

    // The playback and record actions go to the very slots that BuildBottomPanel connects to the
    // buttons, so menu, shortcut and button take one path. A change in such a slot affects all
    // three.
    connect(miNew, &QAction::triggered, this, &TFormAudioRecorderMain::miNewClick);
    connect(miExit, &QAction::triggered, this, &TFormAudioRecorderMain::miExitClick);
    connect(miPrevious, &QAction::triggered, this, &TFormAudioRecorderMain::sbPreviousClick);
    connect(miPlay, &QAction::triggered, this, &TFormAudioRecorderMain::sbPlayClick);
    connect(miNext, &QAction::triggered, this, &TFormAudioRecorderMain::sbNextClick);
    connect(miRecord, &QAction::triggered, this, &TFormAudioRecorderMain::sbRecordClick);
    connect(miStop, &QAction::triggered, this, &TFormAudioRecorderMain::sbStopClick);
    // triggered comes from the user or from trigger(), not from setChecked(). Code that sets the
    // check mark itself therefore does not run this slot, unlike the check boxes of the bottom
    // panel, which are connected through toggled.
    connect(miDisableTimeCounters, &QAction::triggered, this,
            &TFormAudioRecorderMain::miDisableTimeCountersClick);
}

// Builds a bar fixed in place at the top. The sizes nest: a 19 pixel icon in a 23 pixel button
// leaves 2 pixels on each side, and the button fits the 26 pixel bar with 3 to spare. Enlarging
// one means checking the other two.
void TFormAudioRecorderMain::BuildToolBar() {
    tbSpeedButtons = new QToolBar(this);
    tbSpeedButtons->setObjectName("tbSpeedButtons");
    tbSpeedButtons->setMovable(false);
    tbSpeedButtons->setFloatable(false);
    tbSpeedButtons->setFixedHeight(26);
    // A QToolButton whose parent is a tool bar draws its icon at the bar's icon size, which is why
    // makeButton sets none on the buttons.
    tbSpeedButtons->setIconSize(QSize(19, 19));
    addToolBar(Qt::TopToolBarArea, tbSpeedButtons);

    // Makes the button as a child of tbSpeedButtons and appends it, so the order of the calls
    // below is the order on screen. The bar must exist before the first call.
    auto makeButton = [this](ToolGlyphKind glyph, const QString& hint) {
        auto* button = new QToolButton(tbSpeedButtons);
        button->setAutoRaise(true);
        button->setFixedSize(23, 23);
        button->setIcon(QIcon(AudioGraphics::ToolGlyph(glyph)));
        // The hints are defined but the window does not switch hints on.
        button->setProperty("hint", hint);
        tbSpeedButtons->addWidget(button);
        return button;
    };
    sbNew = makeButton(ToolGlyphKind::New, "Read the Table Of Tocens again");
    sbFont = makeButton(ToolGlyphKind::Font, "Edit font and color");
    sbBrowser = makeButton(ToolGlyphKind::Browser, "Got to Kavoth Engineerings homepage");
    sbEmail =
        makeButton(ToolGlyphKind::Email, "Send an email to Kavoth Engineerings support department");
    sbHelp = makeButton(ToolGlyphKind::Help, "Open the help file.");

    // The same slot as the menu's Clear action, so the button and Ctrl+W have the same effect.
    connect(sbNew, &QToolButton::clicked, this, &TFormAudioRecorderMain::miNewClick);
}

// Splits the central widget into the track grid above and Panel1 below. Panel1 is only created
// here; BuildBottomPanel fills it and so has to run after this method.
void TFormAudioRecorderMain::BuildGrid() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PanelGrid = new QWidget(central);
    PanelGrid->setObjectName("PanelGrid");
    auto* gridLayout = new QVBoxLayout(PanelGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    Grid = new TTrackGrid(FController.Tracks(), PanelGrid);
    Grid->setObjectName("Grid");
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    // The header is hidden but still governs the row heights: 19 pixels by default. The explicit
    // minimum of 10 replaces the one Qt would derive from style and font, which might be larger
    // than the rows wanted here.
    Grid->verticalHeader()->setDefaultSectionSize(19);
    Grid->verticalHeader()->setMinimumSectionSize(10);
    // No key or click opens a cell editor, so typing in the grid cannot start an edit. Code can
    // still open one for an editable cell through edit().
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One cell is the current track; Shift with the arrow keys or a click
    // selects a run of tracks for the edits that take several.
    Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid->setShowGrid(true);
    Grid->setWordWrap(false);
    Grid->setStyleSheet("QTableView { background-color: black; color: lime; gridline-color: "
                        "lime; selection-background-color: #006000; selection-color: lime; }");
    gridLayout->addWidget(Grid);
    // Only the grid has a stretch factor and Panel1 has a fixed height, so all changes of the
    // window's height go to the grid. With 600 pixels for the central widget, the grid gets 600 -
    // 202 = 398.
    layout->addWidget(PanelGrid, 1);

    Panel1 = new QWidget(central);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(202);
    layout->addWidget(Panel1);
    setCentralWidget(central);
}

// Places everything by fixed coordinates, each relative to its direct parent. The two groups on
// Panel1 are PanelButtons, from x 6 to 215, and PanelAutoTrack, from 227 to 580; both start at y 9
// and are 184 high, which leaves 9 pixels below them in the 202 of Panel1.
void TFormAudioRecorderMain::BuildBottomPanel() {
    // A plain child widget does not paint the Window brush of its palette by itself; without this
    // line the background set below would not appear.
    Panel1->setAutoFillBackground(true);
    QPalette background = Panel1->palette();
    // The height matches Panel1's fixed 202, so a change there has to be made here too. The width
    // of 588 reaches 8 pixels past PanelAutoTrack, which ends at 227 + 353 = 580.
    background.setBrush(QPalette::Window, QBrush(AudioGraphics::PanelBackground(QSize(588, 202))));
    Panel1->setPalette(background);

    PanelButtons = new QWidget(Panel1);
    PanelButtons->setObjectName("PanelButtons");
    PanelButtons->setGeometry(6, 9, 209, 184);

    // Gives each button its picture at the picture's own size, so the icon is not scaled to a
    // style's default. Without a focus policy a click leaves the keyboard focus where it was, for
    // instance in the grid, where the arrow keys go on working.
    auto transport = [this](int image, const QRect& geometry, const QString& hint) {
        auto* button = new QToolButton(PanelButtons);
        button->setGeometry(geometry);
        button->setAutoRaise(true);
        const QPixmap picture = AudioGraphics::RecordButton(image);
        button->setIcon(QIcon(picture));
        button->setIconSize(picture.size());
        button->setProperty("hint", hint);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    // The first row is centred on one line: the small buttons at 17 + 22 = 39 and the large one at
    // 4 + 35 = 39. Neighbours are 4 pixels apart, as 6 + 44 = 50 is followed by 54, and 54 + 70 =
    // 124 by 128.
    sbPrevious = transport(3, QRect(6, 17, 44, 44),
                           "Press this button to move to the previous track in the track list. "
                           "Not availible for the first track.");
    sbPlay = transport(2, QRect(54, 4, 70, 70),
                       "This button playes the selectef track in the track list.");
    sbNext = transport(1, QRect(128, 17, 44, 44),
                       "Press this button to move to the next track in the track list. Not "
                       "availible for the last track.");
    sbRecord = transport(4, QRect(6, 80, 44, 44),
                         "This button records the selectef track in the track list.");
    sbStop = transport(6, QRect(54, 80, 44, 44),
                       "This button records the selectef track in the track list.");
    sbEject = transport(0, QRect(102, 80, 44, 44),
                        "This button ejects the CD in the active device if the CD is opened.");

    // A 16 pixel square with a corner radius of 8 is drawn as a disc. Its centre, 94 + 8 = 102,
    // lies level with that of the second button row, 80 + 22.
    ledRecordOn = new QLabel(PanelButtons);
    ledRecordOn->setObjectName("ledRecordOn");
    ledRecordOn->setGeometry(160, 94, 16, 16);
    ledRecordOn->setStyleSheet("background-color: red; border: 1px solid #400000; "
                               "border-radius: 8px;");

    const QString counterStyle = "color: lime; background-color: black;";
    lblTimeCaption = MakeLabel(PanelButtons, "Time", QRect(6, 134, 34, 18));
    lblTime = MakeLabel(PanelButtons, QString(), QRect(42, 134, 90, 18));
    lblTimeUnit = MakeLabel(PanelButtons, "h:m:s.hs", QRect(136, 134, 70, 18));
    lblSizeCaption = MakeLabel(PanelButtons, "Size", QRect(6, 156, 34, 18));
    lblSize = MakeLabel(PanelButtons, QString(), QRect(42, 156, 90, 18));
    lblSizeUnit = MakeLabel(PanelButtons, "kBytes", QRect(136, 156, 70, 18));
    // These two labels get their object names on the spot and are not in the list in NameControls,
    // as is the case for the sliders, check boxes and panels.
    lblTime->setObjectName("lblTime");
    lblSize->setObjectName("lblSize");
    // Of a fixed size, a new reading asks for no new layout of the panel.
    lblTime->setFixedSize(lblTime->size());
    lblSize->setFixedSize(lblSize->size());
    lblTime->setStyleSheet(counterStyle);
    lblSize->setStyleSheet(counterStyle);
    // Starts empty and hidden. Its place is fixed, so showing it later moves none of the other
    // widgets.
    lblInputLost = MakeLabel(PanelButtons, QString(), QRect(6, 116, 200, 16));
    lblInputLost->setStyleSheet("color: red;");
    lblInputLost->hide();

    PanelAutoTrack = new QWidget(Panel1);
    PanelAutoTrack->setObjectName("PanelAutoTrack");
    PanelAutoTrack->setGeometry(227, 9, 353, 184);

    PanelMeters = new QWidget(PanelAutoTrack);
    PanelMeters->setObjectName("PanelMeters");
    PanelMeters->setGeometry(4, 2, 345, 24);
    // Both meters are given the address of the same FConnector, not a copy, and differ only in
    // channel and height on the panel. At y 0 and 13, each 10 high, they end at 23 and fit the 24
    // pixels of PanelMeters.
    auto meter = [this](int y, TLevelMeter::Channel channel) {
        auto* bar = new TLevelMeter(PanelMeters);
        bar->setGeometry(0, y, 345, 10);
        bar->SetChannel(channel);
        bar->SetConnector(&FConnector);
        bar->setToolTip("Output level when playing");
        return bar;
    };
    levelLeft = meter(0, TLevelMeter::Channel::Left);
    levelRight = meter(13, TLevelMeter::Channel::Right);

    using Store = kavoth::settings::SplitSettingsStore;
    // One line of the slider table. The slider and valueLabel fields hold addresses of the
    // window's member pointers, so that the loop can create a widget and store it in the right
    // member. A null valueLabel means that the slider has no reading beside it. The design is a
    // reference, so limits and start position come straight from the settings store's constants.
    struct SliderRow {
        TBitmapSlider** slider;
        const char* name;
        const char* caption;
        const kavoth::settings::SliderDesign& design;
        QLabel** valueLabel;
    };
    const SliderRow rows[] = {
        {&NoiseGate, "NoiseGate", "Noise Gate", Store::kNoiseGate, nullptr},
        {&WhideGate, "WhideGate", "Time Gate", Store::kWhideGate, &lblWhideGateStr},
        {&MinSec, "MinSec", "Min Track Length", Store::kMinSec, &lblMinSecStr},
        {&MaxMin, "MaxMin", "Max Track Length", Store::kMaxMin, &lblMaxMinStr},
        {&Volume, "Volume", "Volume", Store::kVolume, &lblVolume},
    };
    // The first row starts just below the meters, which end at 2 + 24 = 26. Five rows at a step of
    // 21 lie at 28, 49, 70, 91 and 112, and the last ends at 132, above the check boxes at 134. A
    // sixth row would start at 133 and run into them.
    int y = 28;
    for (const SliderRow& row : rows) {
        MakeLabel(PanelAutoTrack, row.caption, QRect(4, y, 104, 20));
        auto* slider = new TBitmapSlider(PanelAutoTrack);
        slider->setObjectName(row.name);
        slider->setGeometry(108, y, 166, 20);
        // Scale and limits come before the position. Keep this order: a slider that holds its
        // position within its range would otherwise measure the new position against the old
        // limits.
        slider->SetLogarithmic(row.design.logarithmic);
        slider->SetMaxValue(row.design.range.max);
        slider->SetMinValue(row.design.range.min);
        slider->SetPosition(row.design.position);
        *row.slider = slider;
        // For a row without a reading there is no member to write to; dereferencing the null
        // address would crash.
        if (row.valueLabel) {
            *row.valueLabel = MakeLabel(PanelAutoTrack, QString(), QRect(280, y, 70, 20));
        }
        y += 21;
    }
    // Written by hand because the Change signals are connected only at the end of this method, so
    // setting the start position above does not reach VolumeChange. The doubled percent sign
    // prints one: a position of 80 reads "80 %". The format expects an int, so the type of
    // position must stay one.
    lblVolume->setText(QString::asprintf("%d %%", Store::kVolume.position));
    // The sliders carry an empty pop-up menu: no context menu at all.
    MinSec->setContextMenuPolicy(Qt::PreventContextMenu);
    // Unlike NoContextMenu, this policy does not hand the request on to the parent, so a right
    // click here cannot open a menu of the panel either.
    MaxMin->setContextMenuPolicy(Qt::PreventContextMenu);
    Volume->setContextMenuPolicy(Qt::PreventContextMenu);

    // All boxes share one line and a width of 87. The x values 2, 89, 176 and 263 advance by just
    // that width, and the last box ends at 350, within the panel's 353.
    auto check = [this](const char* name, const QString& caption, int x) {
        auto* box = new QCheckBox(caption, PanelAutoTrack);
        box->setObjectName(name);
        box->setGeometry(x, 134, 87, 22);
        return box;
    };
    cbAllowMute = check("cbAllowMute", "Allow Mute", 2);
    cbAutoTrack = check("cbAutoTrack", "Auto Track", 89);
    cbAutoStart = check("cbAutoStart", "Auto Start", 176);
    cbAllowMaxRec = check("cbAllowMaxRec", "Allow Max", 263);
    // Under Allow Max, whose limit it softens; it acts only with it.
    cbQuietCut = new QCheckBox("Quiet", PanelAutoTrack);
    cbQuietCut->setObjectName("cbQuietCut");
    cbQuietCut->setGeometry(268, 161, 84, 22);
    cbQuietCut->setToolTip("Near the maximum track length, end the track at the first pause "
                           "(the lead time is set in General Options)");
    // cbAllowMaxRec starts unchecked, and its toggled signal fires only on a change. The matching
    // disabled state therefore has to be set here; the connection below keeps the two in step from
    // then on.
    cbQuietCut->setEnabled(false);

    cbAutoTrackName = new QComboBox(PanelAutoTrack);
    cbAutoTrackName->setObjectName("cbAutoTrackName");
    cbAutoTrackName->setGeometry(4, 161, 200, 21);
    cbAutoTrackName->setEditable(true);
    // Applies to text the user types and confirms with Enter, which is put in at its alphabetical
    // place. Items added by code go where that code puts them, and with the combo box's default
    // setting a typed text that is already listed is not added twice.
    cbAutoTrackName->setInsertPolicy(QComboBox::InsertAlphabetically);
    cbAutoTrackName->setStyleSheet("QComboBox { color: lime; background-color: black; "
                                   "font-weight: bold; border: 1px solid #008000; }");
    pbAutoRackName = new QPushButton("Save", PanelAutoTrack);
    pbAutoRackName->setObjectName("pbAutoRackName");
    pbAutoRackName->setGeometry(208, 161, 56, 21);
    lblUseFilters = MakeLabel(PanelAutoTrack, "Use Filters", QRect(268, 161, 60, 21));
    lblMute = MakeLabel(PanelAutoTrack, "Mute", QRect(320, 161, 32, 21));
    lblMute->setStyleSheet("color: red;");
    // A child widget appears together with its parent unless it was hidden explicitly, so this
    // call is what keeps the label off the screen when the window opens.
    lblMute->hide();

    // Connections come last, when all widgets exist and have their start values; the setup above
    // thus calls none of these handlers.
    connect(sbRecord, &QToolButton::clicked, this, &TFormAudioRecorderMain::sbRecordClick);
    connect(sbStop, &QToolButton::clicked, this, &TFormAudioRecorderMain::sbStopClick);
    connect(sbPlay, &QToolButton::clicked, this, &TFormAudioRecorderMain::sbPlayClick);
    connect(sbNext, &QToolButton::clicked, this, &TFormAudioRecorderMain::sbNextClick);
    connect(sbPrevious, &QToolButton::clicked, this, &TFormAudioRecorderMain::sbPreviousClick);
    // The check boxes' rules run on every change of their state, by the user
    // or by code (settings, remote control).
    connect(cbAutoTrack, &QCheckBox::toggled, this, &TFormAudioRecorderMain::cbAutoTrackClick);
    connect(cbAutoStart, &QCheckBox::toggled, this, &TFormAudioRecorderMain::cbAutoStartClick);
    // Two boxes share this slot, so it runs when either changes. It has to read the boxes
    // themselves: a state passed with the signal could belong to the one or the other.
    connect(cbAllowMaxRec, &QCheckBox::toggled, this, &TFormAudioRecorderMain::cbAutoStartClick);
    // Goes straight to the widget's slot with the new state, so "Quiet" can be used exactly while
    // "Allow Max" is checked. Disabling it does not clear its own check mark.
    connect(cbAllowMaxRec, &QCheckBox::toggled, cbQuietCut, &QWidget::setEnabled);
    connect(cbAllowMute, &QCheckBox::toggled, this, &TFormAudioRecorderMain::cbAllowMuteClick);
    connect(WhideGate, &TBitmapSlider::Change, this, &TFormAudioRecorderMain::WhideGateChange);
    connect(MinSec, &TBitmapSlider::Change, this, &TFormAudioRecorderMain::MinSecChange);
    connect(MaxMin, &TBitmapSlider::Change, this, &TFormAudioRecorderMain::MaxMinChange);
    connect(Volume, &TBitmapSlider::Change, this, &TFormAudioRecorderMain::VolumeChange);
}

// Builds the bar and hands it to the window, which owns it from then on. The three panels are
// ordinary status bar widgets, not permanent ones, so a temporary message set with showMessage()
// would cover them while it lasts.
void TFormAudioRecorderMain::BuildStatusBar() {
    sbOutputFolder = new QStatusBar(this);
    sbOutputFolder->setObjectName("sbOutputFolder");
    sbOutputFolder->setFixedHeight(19);
    sbOutputFolder->setSizeGripEnabled(false);
    // The caption and the recording format are shown whole; the folder
    // takes the room between them.
    StatusPanel0 = new TextWidePanel(sbOutputFolder);
    StatusPanel1 = new QLabel(sbOutputFolder);
    StatusPanel2 = new TextWidePanel(sbOutputFolder);
    // The end of a long path is what tells folders apart: keep it visible.
    StatusPanel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A long path never widens the window.
    StatusPanel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sbOutputFolder->addWidget(StatusPanel0);
    // The only panel with a stretch factor, so it gets what the other two leave. In a bar 588 wide
    // with outer panels of 90 and 160, that is 338 less the spacing; a longer path is cut at its
    // left end.
    sbOutputFolder->addWidget(StatusPanel1, 1);
    sbOutputFolder->addWidget(StatusPanel2);
    setStatusBar(sbOutputFolder);
}

// Pairs each pointer with a string that repeats the member's identifier. Run it after the four
// Build methods, since it reads members that each of them sets. A control added to the window and
// not named where it is created needs a row here.
void TFormAudioRecorderMain::NameControls() {
    // The full qualification is needed: inside this method the bare name would find the member
    // function itself, which takes no arguments.
    kavoth::controls::NameControls({{miSession, "miSession"},
                                    {miInput, "miInput"},
                                    {miMP3, "miMP3"},
                                    {miOptions, "miOptions"},
                                    {miHelp, "miHelp"},
                                    {miNew, "miNew"},
                                    {miDestination, "miDestination"},
                                    {miEmptyFolder, "miEmptyFolder"},
                                    {ExporttoM3UList1, "ExporttoM3UList1"},
                                    {miExit, "miExit"},
                                    {Split1, "Split1"},
                                    {miPrevious, "miPrevious"},
                                    {miPlay, "miPlay"},
                                    {miNext, "miNext"},
                                    {miRecord, "miRecord"},
                                    {Rename1, "Rename1"},
                                    {miStop, "miStop"},
                                    {miMP3Encoder, "miMP3Encoder"},
                                    {miAudioSourceData, "miAudioSourceData"},
                                    {miInputDevice, "miInputDevice"},
                                    {miDisableTimeCounters, "miDisableTimeCounters"},
                                    {miFilters, "miFilters"},
                                    {miFont, "miFont"},
                                    {miGeneralOptions, "miGeneralOptions"},
                                    {miTimer, "miTimer"},
                                    {miTrackNames, "miTrackNames"},
                                    {miAbout, "miAbout"},
                                    {miIndex, "miIndex"},
                                    {miFAQ, "miFAQ"},
                                    {sbNew, "sbNew"},
                                    {sbFont, "sbFont"},
                                    {sbBrowser, "sbBrowser"},
                                    {sbEmail, "sbEmail"},
                                    {sbHelp, "sbHelp"},
                                    {sbPrevious, "sbPrevious"},
                                    {sbPlay, "sbPlay"},
                                    {sbNext, "sbNext"},
                                    {sbRecord, "sbRecord"},
                                    {sbStop, "sbStop"},
                                    {sbEject, "sbEject"},
                                    {lblTimeCaption, "lblTimeCaption"},
                                    {lblSizeCaption, "lblSizeCaption"},
                                    {lblTimeUnit, "lblTimeUnit"},
                                    {lblSizeUnit, "lblSizeUnit"},
                                    {lblInputLost, "lblInputLost"},
                                    {levelLeft, "levelLeft"},
                                    {levelRight, "levelRight"},
                                    {lblWhideGateStr, "lblWhideGateStr"},
                                    {lblMinSecStr, "lblMinSecStr"},
                                    {lblMaxMinStr, "lblMaxMinStr"},
                                    {lblVolume, "lblVolume"},
                                    {lblMute, "lblMute"},
                                    {lblUseFilters, "lblUseFilters"},
                                    {StatusPanel0, "StatusPanel0"},
                                    {StatusPanel1, "StatusPanel1"},
                                    {StatusPanel2, "StatusPanel2"}});
}
