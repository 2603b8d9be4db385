/*
 * Builds the recorder's general options dialog and moves its values between the fields, the
 * settings store and the rest of the program. The fields themselves hold most of the state:
 * getters read them on demand, and DialogFields presents them to SplitSettingsStore as one option
 * set. BuildForm has to run before any setter or load, since those write straight into the
 * controls. Options are stored under FOptionsKey and, while a set name is showing, under that
 * set's own key as well; loading applies the named set over the general one. The output folder
 * lives in FDirectory, which the tree, the text field and the process's current directory follow.
 */
#include "dialogs/TFormRecorderOptions.h"

#include "controls/DataFieldLook.h"
#include "controls/TStringFunc.h"

#include "controls/TEditWord.h"
#include "controls/TKVButton.h"
#include "controls/TKVHHCtrl.h"
#include "platform/Platform.h"
#include "settings/SplitSettingsStore.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using kavoth::MsgKind;
using kavoth::settings::OptionBound;
using kavoth::settings::OptionSetFields;
using kavoth::settings::OptionText;
using kavoth::settings::SplitSettingsStore;

namespace {

// The sample rates offered, as the combo box shows and stores them.
const QStringList kSampleRateTexts{"11,025", "16,000", "22,050", "36,000",  "44,100",
                                   "48,000", "88,200", "96,000", "176,400", "192,000"};

// Clamps before the cast, because a bare cast to 16 bits wraps: 65537 would turn into 1 and -1
// into 65535.
std::uint16_t ClampWord(int value) {
    return static_cast<std::uint16_t>(SplitSettingsStore::kOptionField.clamp(value));
}

// Brings a folder path to one form, so that paths can be compared as text: "/music//" becomes
// "/music". The size test keeps the root "/" whole, and an empty path comes back empty.
QString StripTrailingSlashes(QString path) {
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    return path;
}

} // namespace

// Creates the controls, puts the caller's ranges and folder into them, then lets the stored
// options replace what they cover. The gate times come in as steps, not milliseconds;
// SetMinTimeGateMS and SetMaxTimeGateMS convert them for display.
TFormRecorderOptions::TFormRecorderOptions(QWidget* owner, kavoth::Platform& platform,
                                           const QString& folder, const QString& optionsKey,
                                           int minSecHigh, int minSecLow, int whideGateHigh,
                                           int whideGateLow, int noiseGateHigh, int noiseGateLow)
    : TFormHHCtrl(owner), FPlatform(platform), FDirectory(QDir::currentPath()) {
    BuildForm();
    SetMinNoiseGate(ClampWord(noiseGateLow));
    SetMinTimeGateMS(ClampWord(whideGateLow));
    SetMinSec(ClampWord(minSecLow));
    SetMaxNoiseGate(ClampWord(noiseGateHigh));
    SetMaxTimeGateMS(ClampWord(whideGateHigh));
    SetMaxSec(ClampWord(minSecHigh));
    try {
        SetDirectory(folder);
    } catch (const std::exception&) {
        // A folder that is gone leaves the tree where it is; the stored
        // options name the folder again below.
    }
    FConfirmed = false;
    // The key has to be in place before LoadAllOptions, which builds each store path from it.
    FOptionsKey = optionsKey;
    LoadAllOptions();
    FormCreate();
}

// Creates every control with its design value and connects the signals last. That order matters:
// filling dfnMaxSec in row 3 would otherwise run CheckLengths, which reads dfnMinMin, and that
// field is not created until row 4.
void TFormRecorderOptions::BuildForm() {
    setObjectName("FormRecorderOptions");
    setWindowTitle("Kavoth Audio Recorder - General Options");
    setStyleSheet("QDialog#FormRecorderOptions { background-color: black; } "
                  "QGroupBox, QLabel { color: lime; }");

    auto* layout = new QVBoxLayout(this);

    auto* autoTrack = new QGroupBox("Auto Track", this);
    auto* ranges = new QGridLayout(autoTrack);
    ranges->addWidget(new QLabel("Min Value", autoTrack), 0, 1);
    ranges->addWidget(new QLabel("Max Value", autoTrack), 0, 2);
    // Adds one range row: caption, low field, high field, unit. The two field pointers are passed
    // by reference, so the lambda sets the dialog's own members. The caption's shortcut letter
    // moves the focus to the low field, its buddy.
    auto addRow = [&](int row, const QString& caption, const QString& unit, TEditWord*& low,
                      TEditWord*& high, int lowValue, int highValue, const char* lowName,
                      const char* highName) {
        auto* label = new QLabel(caption, autoTrack);
        low = new TEditWord(FPlatform, autoTrack);
        high = new TEditWord(FPlatform, autoTrack);
        low->setObjectName(lowName);
        high->setObjectName(highName);
        low->SetValue(static_cast<std::uint16_t>(lowValue));
        high->SetValue(static_cast<std::uint16_t>(highValue));
        label->setBuddy(low);
        ranges->addWidget(label, row, 0);
        ranges->addWidget(low, row, 1);
        ranges->addWidget(high, row, 2);
        ranges->addWidget(new QLabel(unit, autoTrack), row, 3);
    };
    // Starting values for fields the store or the constructor's arguments do not set. They are in
    // the units the fields show, so the time gates are milliseconds here, not steps.
    const kavoth::settings::SplitOptionBounds& design = SplitSettingsStore::kOptionFieldDesign;
    addRow(1, "&Noise Gate........................", "", dfnMinNoiseGate, dfnMaxNoiseGate,
           design.minNoiseGate, design.maxNoiseGate, "dfnMinNoiseGate", "dfnMaxNoiseGate");
    addRow(2, "&Time Gate..........................", "ms", dfnMinTimeGate, dfnMaxTimeGate,
           design.minTimeGate, design.maxTimeGate, "dfnMinTimeGate", "dfnMaxTimeGate");
    addRow(3, "M&inimum Track Length.........", "s", dfnMinSec, dfnMaxSec, design.minSec,
           design.maxSec, "dfnMinSec", "dfnMaxSec");
    addRow(4, "M&aximum Track Length.........", "min", dfnMinMin, dfnMaxMin, design.minMin,
           design.maxMin, "dfnMinMin", "dfnMaxMin");
    ranges->addWidget(new QLabel("Name.........", autoTrack), 5, 0);
    cbMaxMinNames = new QComboBox(autoTrack);
    cbMaxMinNames->setObjectName("cbMaxMinNames");
    cbMaxMinNames->setEditable(true);
    // Enter in this box must not add the typed text to the list; names come in through
    // AddNameSorted, from Save As or from the stored list.
    cbMaxMinNames->setInsertPolicy(QComboBox::NoInsert);
    ranges->addWidget(cbMaxMinNames, 5, 1, 1, 2);
    pbSaveAs = new TKVButton("Save &As", autoTrack);
    pbSaveAs->setObjectName("pbSaveAs");
    ranges->addWidget(pbSaveAs, 5, 3);
    layout->addWidget(autoTrack);

    auto* folderBox = new QGroupBox("Output Folder", this);
    auto* folderLayout = new QGridLayout(folderBox);
    dfsDirectory = new QLineEdit(folderBox);
    dfsDirectory->setObjectName("dfsDirectory");
    pbCreateFolder = new TKVButton("&Create", folderBox);
    pbCreateFolder->setObjectName("pbCreateFolder");
    cbDrives = new QComboBox(folderBox);
    cbDrives->setObjectName("cbDrives");
    QStringList roots;
    // Volumes that are not ready are left out, as the tree could not be moved to them. The same
    // root path may be reported more than once, hence removeDuplicates below. The list is taken
    // once, when the form is built.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady()) {
            roots << volume.rootPath();
        }
    }
    roots.removeDuplicates();
    roots.sort();
    cbDrives->addItems(roots);
    FFolders = new QFileSystemModel(this);
    // Watching starts when the dialog is shown (showEvent).
    FFolders->setOption(QFileSystemModel::DontWatchForChanges, true);
    FFolders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FFolders->setRootPath(QDir::rootPath());
    lbSelectPath = new QTreeView(folderBox);
    lbSelectPath->setObjectName("lbSelectPath");
    lbSelectPath->setModel(FFolders);
    // Column 0 is the folder name; the model's further columns (size, type, date) are of no use in
    // a folder chooser.
    for (int column = 1; column < FFolders->columnCount(); ++column) {
        lbSelectPath->hideColumn(column);
    }
    lbSelectPath->header()->hide();
    lbSelectPath->setMinimumHeight(120);
    folderLayout->addWidget(dfsDirectory, 0, 0);
    folderLayout->addWidget(pbCreateFolder, 0, 1);
    folderLayout->addWidget(lbSelectPath, 1, 0, 1, 2);
    folderLayout->addWidget(cbDrives, 2, 0, 1, 2);
    layout->addWidget(folderBox);

    auto* format = new QHBoxLayout();
    // Adds a labelled, editable combo box to the format row and returns it. Because the box is
    // editable, setCurrentText shows the given text even when it is not among the items.
    auto addCombo = [&](const QString& caption, const QStringList& items, const QString& text,
                        const char* name) {
        auto* label = new QLabel(caption, this);
        auto* combo = new QComboBox(this);
        combo->setObjectName(name);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(items);
        combo->setCurrentText(text);
        label->setBuddy(combo);
        format->addWidget(label);
        format->addWidget(combo);
        return combo;
    };
    cbMode = addCombo("Mode..............", {"Mono", SplitSettingsStore::kDesignMode},
                      SplitSettingsStore::kDesignMode, "cbMode");
    cbBits = addCombo("&Bits................", {SplitSettingsStore::kDesignBits, "8", "24"},
                      SplitSettingsStore::kDesignBits, "cbBits");
    // "44100" is not an item, as the list spells it "44,100", but the editable box shows it all
    // the same, and SampleRate() drops the comma before it compares.
    cbSampleRate = addCombo("&Sample Rate.......", kSampleRateTexts, "44100", "cbSampleRate");
    // A choice of two, not a text to type: a stored text it does not know
    // leaves WAV selected.
    cbFileFormat =
        addCombo("&File Format.......",
                 {SplitSettingsStore::kDesignFileFormat, SplitSettingsStore::kFlacFileFormat},
                 SplitSettingsStore::kDesignFileFormat, "cbFileFormat");
    // Takes the box's line edit away, so lineEdit() is null for this one combo box;
    // DialogFields::SetText tests for that.
    cbFileFormat->setEditable(false);
    rsCDAudio = new TKVButton("CD &Quality", this);
    rsCDAudio->setObjectName("rsCDAudio");
    format->addWidget(rsCDAudio);
    layout->addLayout(format);
    layout->addWidget(BuildTrackEdges());

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    pbOK = new TKVButton("&OK", this);
    pbCancel = new TKVButton("&Cancel", this);
    pbHelp = new TKVButton("&Help", this);
    pbOK->setObjectName("pbOK");
    pbCancel->setObjectName("pbCancel");
    pbHelp->setObjectName("pbHelp");
    for (TKVButton* b : {pbOK, pbCancel, pbHelp}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Has to follow the creation of every field, since it passes all their pointers on, those made
    // by BuildTrackEdges included.
    ApplyLook(QFont(font().family(), 8), QColor(0, 255, 0), QColor(Qt::black));

    // Connected after setModel, because setting a model gives the view a new selection model and a
    // connection to the old one would be lost. The comparison with FDirectory skips a move to the
    // folder already chosen; the slashes are stripped so both sides have the same form.
    connect(lbSelectPath->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const QString path = StripTrailingSlashes(FFolders->filePath(current));
                if (!path.isEmpty() && path != FDirectory) {
                    FDirectory = path;
                    lbSelectPathChange();
                }
            });
    // textActivated is sent for a choice made by the user, not for a change made in code, so
    // filling the list moves no folder.
    connect(cbDrives, &QComboBox::textActivated, this, &TFormRecorderOptions::cbDrivesChange);
    connect(pbCreateFolder, &TKVButton::Clicked, this, &TFormRecorderOptions::pbCreateFolderClick);
    connect(pbOK, &TKVButton::Clicked, this, &TFormRecorderOptions::pbOKClick);
    connect(pbCancel, &TKVButton::Clicked, this, &TFormRecorderOptions::pbCancelClick);
    connect(pbHelp, &TKVButton::Clicked, this, &TFormRecorderOptions::pbHelpClick);
    connect(pbSaveAs, &TKVButton::Clicked, this, &TFormRecorderOptions::pbSaveAsClick);
    connect(rsCDAudio, &TKVButton::Clicked, this, &TFormRecorderOptions::rsCDAudioClick);
    // Fires for typed text as well as for a name picked from the list. Code that changes this box
    // without wanting a load has to block its signals, as SetMaxMinNames and pbSaveAsClick do.
    connect(cbMaxMinNames, &QComboBox::editTextChanged, this,
            &TFormRecorderOptions::cbMaxMinNamesChange);
    connect(dfnMinMin, &QLineEdit::textChanged, this, &TFormRecorderOptions::dfnMinMinChange);
    connect(dfnMaxSec, &QLineEdit::textChanged, this, &TFormRecorderOptions::dfnMaxSecChange);
}

// Centres the dialog on the primary screen's usable area and presets the CD format. adjustSize
// comes first, since the centring needs the final width and height.
void TFormRecorderOptions::FormCreate() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        adjustSize();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Puts the CD values over the mode, bits and sample rate loaded by the constructor; Execute
    // loads the stored ones again before the dialog is shown.
    rsCDAudioClick();
}

// ---- Format ---------------------------------------------------------------

TRecMode TFormRecorderOptions::Mode() const {
    // The box accepts typed text, so any text other than exactly "Mono" has to mean something: it
    // counts as stereo, and so does "mono" in small letters.
    return cbMode->currentText() == "Mono" ? TRecMode::Mono : TRecMode::Stereo;
}

// Text other than exactly "8" or "24" gives 16 bits, an empty box included, so the caller gets a
// usable depth whatever was typed.
TRecBits TFormRecorderOptions::Bits() const {
    const QString t = cbBits->currentText();
    if (t == "8")
        return TRecBits::Bits8;
    if (t == "24")
        return TRecBits::Bits24;
    return TRecBits::Bits16;
}

int TFormRecorderOptions::SampleRate() const {
    // An offered rate, written with or without its thousands separator;
    // any other text records at 44,100 Hz.
    QString t = cbSampleRate->currentText();
    t.remove(',');
    // Each rate is copied, as remove() changes the string it is called on and the list is
    // constant. Both "96,000" and "96000" give 96000, while "12000" matches no offered rate and
    // falls through to 44100.
    for (QString offered : kSampleRateTexts) {
        if (t == offered.remove(',')) {
            return t.toInt();
        }
    }
    return 44100;
}

kavoth::audio::TrackFileType TFormRecorderOptions::FileFormat() const {
    return cbFileFormat->currentText() == SplitSettingsStore::kFlacFileFormat
               ? kavoth::audio::TrackFileType::Flac
               : kavoth::audio::TrackFileType::Wav;
}

// Sets mode, bits and sample rate to the design values; the file format stays as chosen, so a FLAC
// choice survives the button.
void TFormRecorderOptions::rsCDAudioClick() {
    cbMode->setCurrentText(SplitSettingsStore::kDesignMode);
    cbBits->setCurrentText(SplitSettingsStore::kDesignBits);
    cbSampleRate->setCurrentText(SplitSettingsStore::kDesignSampleRate);
}

// ---- Ranges ---------------------------------------------------------------

std::uint16_t TFormRecorderOptions::MinNoiseGate() const {
    return dfnMinNoiseGate->Value();
}
std::uint16_t TFormRecorderOptions::MaxNoiseGate() const {
    return dfnMaxNoiseGate->Value();
}
std::uint16_t TFormRecorderOptions::MinSec() const {
    return dfnMinSec->Value();
}
std::uint16_t TFormRecorderOptions::MaxSec() const {
    return dfnMaxSec->Value();
}
std::uint16_t TFormRecorderOptions::MinMin() const {
    return dfnMinMin->Value();
}
std::uint16_t TFormRecorderOptions::MaxMin() const {
    return dfnMaxMin->Value();
}
void TFormRecorderOptions::SetMinNoiseGate(std::uint16_t value) {
    dfnMinNoiseGate->SetValue(value);
}
void TFormRecorderOptions::SetMaxNoiseGate(std::uint16_t value) {
    dfnMaxNoiseGate->SetValue(value);
}
void TFormRecorderOptions::SetMinSec(std::uint16_t value) {
    dfnMinSec->SetValue(value);
}
void TFormRecorderOptions::SetMaxSec(std::uint16_t value) {
    dfnMaxSec->SetValue(value);
}
void TFormRecorderOptions::SetMinMin(std::uint16_t value) {
    dfnMinMin->SetValue(value);
}
void TFormRecorderOptions::SetMaxMin(std::uint16_t value) {
    dfnMaxMin->SetValue(value);
}

// Returns gate steps despite its name: the field holds milliseconds and TimeGateSteps converts
// them. Callers must pair it with SetMinTimeGateMS, which converts back, and not with the raw
// field value.
std::uint16_t TFormRecorderOptions::MinTimeGateMS() const {
    return ClampWord(SplitSettingsStore::TimeGateSteps(dfnMinTimeGate->Value()));
}
std::uint16_t TFormRecorderOptions::MaxTimeGateMS() const {
    return ClampWord(SplitSettingsStore::TimeGateSteps(dfnMaxTimeGate->Value()));
}
// Takes steps and shows milliseconds. The clamp follows the conversion, since the converted number
// is the one that has to fit the field.
void TFormRecorderOptions::SetMinTimeGateMS(std::uint16_t steps) {
    dfnMinTimeGate->SetValue(ClampWord(SplitSettingsStore::TimeGateMs(steps)));
}
void TFormRecorderOptions::SetMaxTimeGateMS(std::uint16_t steps) {
    dfnMaxTimeGate->SetValue(ClampWord(SplitSettingsStore::TimeGateMs(steps)));
}

// Runs on each change of the text, not when the field is left. It makes the same test as
// dfnMaxSecChange; the wording differs so that the message speaks of the field being edited.
void TFormRecorderOptions::dfnMinMinChange() {
    CheckLengths("Minimal value of \"Maxiaml Track Length\" should be greater that",
                 "the maximal value of \"Minimum Track Length\"!");
}

void TFormRecorderOptions::dfnMaxSecChange() {
    CheckLengths("Maximal value of \"Minimal Track Length\" should be less that",
                 "the minimal value of \"Maximal Track Length\"!");
}

// Warns when the longest "minimum length", in seconds, exceeds the shortest "maximum length", in
// minutes. It changes no value and stops nothing. Dividing by 60.0 keeps the fraction: 90 s
// against 1 min compares 1.5 with 1 and warns, where whole-number division would give 1 and stay
// silent. Equal lengths, such as 60 s and 1 min, pass.
void TFormRecorderOptions::CheckLengths(const QString& firstLine, const QString& secondLine) {
    try {
        if (MaxSec() / 60.0 > MinMin()) {
            FPlatform.MessageBox(this, MsgKind::Warning, firstLine + "\n\r" + secondLine,
                                 kavoth::mbOK);
        }
    } catch (const kavoth::EConvertError& e) {
        // A half-typed number: the user hears of it as of any failed read.
        FPlatform.MessageBox(this, MsgKind::Error, QString::fromStdString(e.what()), kavoth::mbOK);
    }
}

// ---- Output folder --------------------------------------------------------

void TFormRecorderOptions::SetDirectory(const QString& folder) {
    // Resets the text to the present folder first, so that an empty or missing new folder leaves
    // the field in step with the tree. An empty folder therefore means "keep the present one"; a
    // missing one throws, and the callers decide whether the user hears of it.
    dfsDirectory->setText(FDirectory);
    if (folder.isEmpty()) {
        return;
    }
    // A relative name resolves against the process's current directory, which lbSelectPathChange
    // keeps at the chosen folder.
    const QFileInfo info(folder);
    if (!info.isDir()) {
        throw std::runtime_error(
            QString("Cannot change to the folder \"%1\"").arg(folder).toStdString());
    }
    // The tree is placed even when the folder is the one it already names
    // (the start folder, at first), which it does not yet show.
    FDirectory = StripTrailingSlashes(QDir::cleanPath(info.absoluteFilePath()));
    // ShowTreeFolder moves the tree without its signal, so the follow-up that a click would cause
    // is called by hand on the next line.
    ShowTreeFolder();
    lbSelectPathChange();
}

void TFormRecorderOptions::ShowTreeFolder() {
    const QModelIndex index = FFolders->index(FDirectory);
    // A folder the model cannot find leaves the tree where it stands; FDirectory holds the new
    // folder even so.
    if (index.isValid()) {
        const QSignalBlocker quiet(lbSelectPath->selectionModel());
        lbSelectPath->setCurrentIndex(index);
        lbSelectPath->scrollTo(index);
    }
}

// Carries a new FDirectory over to the text field and the process. Callers set FDirectory first.
// The current directory belongs to the whole process, so this affects relative paths used outside
// the dialog too.
void TFormRecorderOptions::lbSelectPathChange() {
    dfsDirectory->setText(FDirectory);
    // The folder list works in the process's current directory, so relative
    // names typed later resolve against the folder shown.
    QDir::setCurrent(FDirectory);
}

void TFormRecorderOptions::cbDrivesChange() {
    // A volume may have gone since the list was filled. SetDirectory then throws after putting the
    // former folder back into the text field, and the user gets the message.
    try {
        SetDirectory(cbDrives->currentText());
    } catch (const std::exception& e) {
        FPlatform.MessageBox(this, MsgKind::Error, QString::fromStdString(e.what()), kavoth::mbOK);
    }
}

// Creates the typed folder with any missing parents and makes it the chosen one. A folder that
// already exists is simply chosen, which lets OK use the same path as the Create button.
void TFormRecorderOptions::CreateTypedFolder() {
    // Copied before anything else, because SetDirectory overwrites the field and the error message
    // still needs what was typed.
    const QString typed = dfsDirectory->text();
    try {
        if (typed.isEmpty()) {
            // Thrown to reach the handler below, so an empty name gives the same message as other
            // failures.
            throw std::runtime_error("empty folder name");
        }
        QDir().mkpath(typed);
        if (QFileInfo(typed).isDir()) {
            SetDirectory(StripTrailingSlashes(typed));
        }
    } catch (const std::exception&) {
        FPlatform.MessageBox(this, MsgKind::Error, "Unable to create the path \"" + typed + "\".",
                             kavoth::mbOK);
    }
}

void TFormRecorderOptions::pbCreateFolderClick() {
    CreateTypedFolder();
}

// ---- Buttons --------------------------------------------------------------

void TFormRecorderOptions::pbOKClick() {
    CreateTypedFolder();
    FConfirmed = true;
    CreateTypedFolder();
    try {
        // Reading is the check here: text that is not a number throws EConvertError, the message
        // is shown, and the return keeps the dialog open with no option saved. All eight range
        // fields are read before SaveAllOptions, so a bad one cannot leave a partly written set.
        for (TEditWord* field : {dfnMinTimeGate, dfnMinNoiseGate, dfnMinSec, dfnMinMin,
                                 dfnMaxTimeGate, dfnMaxNoiseGate, dfnMaxSec, dfnMaxMin}) {
            field->SetValue(field->Value());
        }
        NormaliseTrackEdges();
    } catch (const kavoth::EConvertError& e) {
        FPlatform.MessageBox(this, MsgKind::Error, QString::fromStdString(e.what()), kavoth::mbOK);
        return;
    }
    // SaveOptions reports its own failures and returns normally, so the dialog closes even when
    // the store could not be written.
    SaveAllOptions();
    accept();
}

void TFormRecorderOptions::pbCancelClick() {
    FConfirmed = false;
    reject();
}

void TFormRecorderOptions::pbHelpClick() {
    TKVHHCtrl::ShowTopic(this, TKVHHCtrl::ApplicationHelpFile() + "::/Menus/generaloptions.htm");
}

// The same dialog object is shown again and again, so the stored options are loaded first; edits
// left in the fields by a cancelled showing would otherwise come back.
bool TFormRecorderOptions::Execute() {
    LoadAllOptions();
    FConfirmed = false;
    exec();
    return FConfirmed;
}

// Styles the entry fields, lists and folder tree. Labels, group titles and the dialog's background
// get their colours from the style sheet set in BuildForm.
void TFormRecorderOptions::ApplyLook(const QFont& font, const QColor& fontColor,
                                     const QColor& background) {
    kavoth::controls::ApplyDataFieldLook(
        {dfnMinNoiseGate, dfnMaxNoiseGate, dfnMinTimeGate, dfnMaxTimeGate, dfnMinSec, dfnMaxSec,
         dfnMinMin, dfnMaxMin, cbMaxMinNames, cbDrives, lbSelectPath, dfsDirectory, cbMode, cbBits,
         cbSampleRate, cbFileFormat, dfnPreRollMs, dfnQuietCutSec},
        font, fontColor, background);
}

// ---- Stored options -------------------------------------------------------

// The dialog's fields as an option set. Reading a field that is not a
// number throws, and so does a folder that does not exist.
class TFormRecorderOptions::DialogFields final : public OptionSetFields {
public:
    // Keeps a reference to the dialog and no values of its own, so each read or write goes
    // directly to the controls. LoadOptions and SaveOptions make one for the length of a call.
    explicit DialogFields(TFormRecorderOptions& dialog) : d_(dialog) {}

    // Gives the number as the field shows it. For the time gates that is milliseconds, unlike
    // MinTimeGateMS and MaxTimeGateMS, which return steps.
    int Bound(OptionBound which) const override { return Field(which)->Value(); }
    void SetBound(OptionBound which, int value) override {
        Field(which)->SetValue(ClampWord(value));
    }
    QString Text(OptionText which) const override {
        if (which == OptionText::Directory) {
            return d_.Directory();
        }
        return Combo(which)->currentText();
    }
    // A folder that no longer exists makes SetDirectory throw, which ends the store's reading at
    // that point; LoadOptions catches it.
    void SetText(OptionText which, const QString& text) override {
        if (which == OptionText::Directory) {
            d_.SetDirectory(text);
            return;
        }
        QComboBox* combo = Combo(which);
        // An editable box takes any stored text, while cbFileFormat, which is not editable,
        // changes only for a text in its list.
        combo->setCurrentText(text);
        if (combo->lineEdit()) {
            // Puts the cursor at the end of the new text without selecting any of it.
            combo->lineEdit()->end(false);
        }
    }

private:
    // MaxMin leaves the switch and is served by the last return, which also gives the function a
    // value on every path. A new OptionBound needs its own case, or it would end up at dfnMaxMin.
    TEditWord* Field(OptionBound which) const {
        switch (which) {
        case OptionBound::MinNoiseGate:
            return d_.dfnMinNoiseGate;
        case OptionBound::MinTimeGate:
            return d_.dfnMinTimeGate;
        case OptionBound::MinSec:
            return d_.dfnMinSec;
        case OptionBound::MinMin:
            return d_.dfnMinMin;
        case OptionBound::MaxNoiseGate:
            return d_.dfnMaxNoiseGate;
        case OptionBound::MaxTimeGate:
            return d_.dfnMaxTimeGate;
        case OptionBound::MaxSec:
            return d_.dfnMaxSec;
        case OptionBound::MaxMin:
            break;
        }
        return d_.dfnMaxMin;
    }
    // Anything without a case gets the sample rate box. Directory has no box, so Text and SetText
    // deal with it before they call this.
    QComboBox* Combo(OptionText which) const {
        switch (which) {
        case OptionText::Mode:
            return d_.cbMode;
        case OptionText::Bits:
            return d_.cbBits;
        case OptionText::FileFormat:
            return d_.cbFileFormat;
        default:
            break;
        }
        return d_.cbSampleRate;
    }

    TFormRecorderOptions& d_;
};

// Reads one stored set straight into the fields. When the reading throws midway, the fields
// written up to then keep their new values; nothing is rolled back.
void TFormRecorderOptions::LoadOptions(const QString& keyPath) {
    try {
        DialogFields fields(*this);
        SplitSettingsStore::ReadOptionSet(keyPath, fields);
    } catch (const std::exception&) {
        FPlatform.MessageBox(this, MsgKind::Error,
                             "Can't read Recorder Options for Kavoth Audio Recorder!",
                             kavoth::mbOK);
    }
    // Read on their own: a folder that is gone does not hide them.
    try {
        SetTrackEdges(SplitSettingsStore::ReadTrackEdges(keyPath, TrackEdges()));
    } catch (const std::exception&) {
        // The fields keep what they show.
    }
}

// Stores what the fields show now under one key. A field that is not a number throws while the set
// is being written, so the user gets the message and the track edges are not written.
void TFormRecorderOptions::SaveOptions(const QString& keyPath) {
    try {
        const DialogFields fields(*this);
        SplitSettingsStore::WriteOptionSet(keyPath, fields);
        SplitSettingsStore::WriteTrackEdges(keyPath, TrackEdges());
    } catch (const std::exception&) {
        FPlatform.MessageBox(this, MsgKind::Error,
                             "Can't write Recorder Options for Kavoth Audio Recorder!",
                             kavoth::mbOK);
    }
}

// The order decides which value wins: the general options first, then the named set over them,
// then the list of names. The list comes last and loads nothing, as SetMaxMinNames blocks the
// box's signals.
void TFormRecorderOptions::LoadAllOptions() {
    LoadOptions(FOptionsKey);
    try {
        const QString set = cbMaxMinNames->currentText();
        if (!set.isEmpty()) {
            LoadOptions(SplitSettingsStore::OptionSetKey(FOptionsKey, set));
        }
        SetMaxMinNames(SplitSettingsStore::ReadOptionSetNames(FOptionsKey, MaxMinNames()));
    } catch (const std::exception&) {
    }
}

// Writes the same field values to the general key and, when a name is showing, to that set's key,
// so OK also updates the chosen set.
void TFormRecorderOptions::SaveAllOptions() {
    SaveOptions(FOptionsKey);
    try {
        const QString set = cbMaxMinNames->currentText();
        if (!set.isEmpty()) {
            SaveOptions(SplitSettingsStore::OptionSetKey(FOptionsKey, set));
        }
        SplitSettingsStore::WriteOptionSetNames(FOptionsKey, MaxMinNames());
    } catch (const std::exception&) {
    }
}

// ---- Option sets ----------------------------------------------------------

QString TFormRecorderOptions::MaxMinNames() const {
    // Ends every name with a line break, the last one too: "Live" and "Vinyl" give
    // "Live\r\nVinyl\r\n". An empty list gives an empty string. SetMaxMinNames reads this form
    // back.
    QString lines;
    for (int i = 0; i < cbMaxMinNames->count(); ++i) {
        lines += cbMaxMinNames->itemText(i) + "\r\n";
    }
    return lines;
}

void TFormRecorderOptions::SetMaxMinNames(const QString& lines) {
    // The two-character break stands first in the pattern; otherwise "\r\n" would split twice and
    // put an empty name between two others. The break after the last name leaves one empty piece
    // at the end, which is dropped below, and so does an empty text.
    QStringList names = lines.split(QRegularExpression("\r\n|\r|\n"));
    if (!names.isEmpty() && names.last().isEmpty()) {
        names.removeLast();
    }
    // Replacing the list keeps the chosen name and loads nothing.
    const QSignalBlocker quiet(cbMaxMinNames);
    // Taken before clear(), which empties the edit text as well, and put back after the inserts,
    // since the first item added to an empty box becomes the current one.
    const QString text = cbMaxMinNames->currentText();
    cbMaxMinNames->clear();
    for (const QString& name : names) {
        AddNameSorted(name);
    }
    cbMaxMinNames->setEditText(text);
}

// Inserts before the first name that sorts after it, without regard to case: "drum" goes between
// "Club" and "Live". Equal names are stepped over, so "live" lands behind "Live". The list has to
// be sorted already, which holds as long as names enter only through here.
void TFormRecorderOptions::AddNameSorted(const QString& name) {
    int at = 0;
    while (at < cbMaxMinNames->count() &&
           QString::compare(cbMaxMinNames->itemText(at), name, Qt::CaseInsensitive) <= 0) {
        ++at;
    }
    cbMaxMinNames->insertItem(at, name);
}

void TFormRecorderOptions::pbSaveAsClick() {
    // The names are stored one a line: a line break pasted with a name
    // would make two names of it in the list.
    const QString name = TStringFunc::OneLine(cbMaxMinNames->currentText());
    if (name.isEmpty()) {
        FPlatform.MessageBox(this, MsgKind::Error, "Please enter Name!", kavoth::mbOK);
        return;
    }
    // The search minds case, so "Live" and "live" are two sets. A name already listed is not added
    // again; its stored set is overwritten without a question.
    if (cbMaxMinNames->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        // Without the blocker the insert and setEditText could fire editTextChanged, and
        // cbMaxMinNamesChange would load a stored set over the values about to be saved.
        const QSignalBlocker quiet(cbMaxMinNames);
        AddNameSorted(name);
        cbMaxMinNames->setEditText(name);
    }
    // Set and name list are stored at once, not on OK, so a later Cancel does not undo Save As.
    SaveOptions(SplitSettingsStore::OptionSetKey(FOptionsKey, name));
    SplitSettingsStore::WriteOptionSetNames(FOptionsKey, MaxMinNames());
}

// Loads the set named in the box. As it runs on each change of the text, typing "Live" also asks
// for the sets "L", "Li" and "Liv" on the way. An emptied box leaves the fields alone.
void TFormRecorderOptions::cbMaxMinNamesChange() {
    const QString set = cbMaxMinNames->currentText();
    if (set.isEmpty()) {
        return;
    }
    try {
        LoadOptions(SplitSettingsStore::OptionSetKey(FOptionsKey, set));
    } catch (const std::exception&) {
    }
}

// The folder tree follows changes on disk only while the dialog is shown.
// The dialog lives as long as the window, and a hidden tree that kept
// watching would take every write to a track recorded in the output folder
// as a change to look into, on the UI thread, while the recording runs.
void TFormRecorderOptions::showEvent(QShowEvent* event) {
    FFolders->setOption(QFileSystemModel::DontWatchForChanges, false);
    TFormHHCtrl::showEvent(event);
}

void TFormRecorderOptions::hideEvent(QHideEvent* event) {
    TFormHHCtrl::hideEvent(event);
    FFolders->setOption(QFileSystemModel::DontWatchForChanges, true);
}

// ---- The edges of a track ---------------------------------------------------

QWidget* TFormRecorderOptions::BuildTrackEdges() {
    // Makes the group with the two track edge fields and returns it for BuildForm to place. The
    // rows are created without values; SetTrackEdges fills both at the end, so both fields must
    // exist by then.
    auto* box = new QGroupBox("Track Edges", this);
    auto* grid = new QGridLayout(box);
    auto addRow = [&](int row, const QString& caption, const QString& unit, TEditWord*& field,
                      const char* name, const QString& tip) {
        auto* label = new QLabel(caption, box);
        field = new TEditWord(FPlatform, box);
        field->setObjectName(name);
        field->setToolTip(tip);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(new QLabel(unit, box), row, 2);
    };
    const auto& preRoll = SplitSettingsStore::kPreRollMs;
    const auto& lead = SplitSettingsStore::kQuietCutLeadSec;
    addRow(0, "Keep the Atta&ck.................", "ms (0 = off)", dfnPreRollMs, "dfnPreRollMs",
           QString("With Auto Start, each track begins this long (%1 to %2 ms) before the sound "
                   "that started it.")
               .arg(preRoll.min)
               .arg(preRoll.max));
    addRow(1, "&Quiet Cut Lead...................", "s before Max Track Length", dfnQuietCutSec,
           "dfnQuietCutSec",
           QString("With Allow Max and Quiet, the first pause this long (%1 to %2 s) before the "
                   "maximum length ends the track.")
               .arg(lead.min)
               .arg(lead.max));
    // Sets FTrackEdges along with the fields, so TrackEdges has a value to fall back on from the
    // start.
    SetTrackEdges(SplitSettingsStore::kTrackEdgeDesign);
    return box;
}

kavoth::settings::TrackEdgeOptions TFormRecorderOptions::TrackEdges() const {
    // Starts from the values last set, which stand in for a field that cannot be read: with "25x"
    // or nothing in a field, its last set value is returned. A number outside the range is clamped
    // in the result, while the field keeps showing what was typed.
    kavoth::settings::TrackEdgeOptions edges = FTrackEdges;
    // Read without the field's messages: the window reads them when a track
    // starts, in the middle of a recording.
    const auto read = [](const TEditWord* field, int fallback) {
        bool ok = false;
        const int value = field->text().trimmed().toInt(&ok);
        return ok ? value : fallback;
    };
    edges.preRollMs = SplitSettingsStore::kPreRollMs.clamp(read(dfnPreRollMs, edges.preRollMs));
    edges.quietCutLeadSec =
        SplitSettingsStore::kQuietCutLeadSec.clamp(read(dfnQuietCutSec, edges.quietCutLeadSec));
    return edges;
}

// Keeps a clamped copy in FTrackEdges and shows the same numbers in the fields. Clamping comes
// before the casts, so an out-of-range stored value cannot wrap to some other number.
void TFormRecorderOptions::SetTrackEdges(const kavoth::settings::TrackEdgeOptions& edges) {
    FTrackEdges.preRollMs = SplitSettingsStore::kPreRollMs.clamp(edges.preRollMs);
    FTrackEdges.quietCutLeadSec = SplitSettingsStore::kQuietCutLeadSec.clamp(edges.quietCutLeadSec);
    dfnPreRollMs->SetValue(static_cast<std::uint16_t>(FTrackEdges.preRollMs));
    dfnQuietCutSec->SetValue(static_cast<std::uint16_t>(FTrackEdges.quietCutLeadSec));
}

void TFormRecorderOptions::NormaliseTrackEdges() {
    for (TEditWord* field : {dfnPreRollMs, dfnQuietCutSec}) {
        // A text that is not a number stops the OK, as in the other fields.
        field->Value();
    }
    // Reads the fields clamped and writes the result back, so that they show the numbers about to
    // be saved.
    SetTrackEdges(TrackEdges());
}
