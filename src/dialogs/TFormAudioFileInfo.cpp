/*
 * Edits the source data of a recording in six rows, each with a check box, a caption and a field.
 * The controls themselves hold the data: the getters read them, and loading and saving copy them
 * from and to the registry. EditEntry() runs the dialog on a playlist entry, first filling the
 * fields from it, then either copying the ticked ones back or restoring what was there at opening.
 * Recording can go on meanwhile, so TrackStarting() notes the folder a new track uses, and a
 * cancelled edit still keeps that folder.
 */
#include "dialogs/TFormAudioFileInfo.h"

#include "controls/ControlNames.h"
#include "controls/DataFieldLook.h"
#include "controls/TEditWord.h"
#include "controls/TKVButton.h"
#include "controls/TKVEdit.h"
#include "controls/TKVHHCtrl.h"
#include "dialogs/TFormOutputDestination.h"
#include "platform/Platform.h"
#include "settings/KVRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegReadValue;
using kavoth::settings::RegValue;
using kavoth::settings::RegWriteValue;

namespace {

const char* const kFieldStyle = "background-color: black; color: lime;";

// Loading and saving both build their key here, so they stay on the same one: "Software\X" becomes
// "Software\X\Audio File Data".
QString DataKey(const QString& keyPath) {
    return keyPath + "\\Audio File Data";
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The genre box is editable, so these are suggestions and not the only values Genre()
// can return.
const QStringList& TFormAudioFileInfo::Genres() {
    static const QStringList genres = {"Acapella",
                                       "Acid",
                                       "Acid_Jazz",
                                       "Acid_Punk",
                                       "Acoustic",
                                       "Alternative",
                                       "AlternRock",
                                       "Ambient",
                                       "Avantgarde",
                                       "Ballad",
                                       "Bass",
                                       "Bebob",
                                       "Big_Band",
                                       "Bluegrass",
                                       "Blues",
                                       "Booty_BassPrimus",
                                       "Cabaret",
                                       "Celtic",
                                       "Chamber_Music",
                                       "Chorus",
                                       "Christian_Rap",
                                       "Classic_Rock",
                                       "Classical",
                                       "Club",
                                       "Comedy",
                                       "Country",
                                       "Cult",
                                       "Dance",
                                       "Dance_Hall",
                                       "Darkwave",
                                       "Death_Metal",
                                       "Disco",
                                       "Dream",
                                       "Drum_Solo",
                                       "Duet",
                                       "Easy_Listening",
                                       "Electronic",
                                       "Ethnic",
                                       "Euro_House",
                                       "Euro_Techno",
                                       "Eurodance",
                                       "Fast_Fusion",
                                       "Folk",
                                       "Folk_Rock",
                                       "Freestyle",
                                       "Funk",
                                       "Fusion",
                                       "Game",
                                       "Gangsta",
                                       "Gospel",
                                       "Gothic",
                                       "Gothic_Rock",
                                       "GrungeHip_Hop",
                                       "Hard_Rock",
                                       "House",
                                       "Humour",
                                       "Industrial",
                                       "Instrumental",
                                       "Instrumental_Pop",
                                       "Instrumental_Rock",
                                       "Jazz",
                                       "Jazz_Funk",
                                       "Jungle",
                                       "Latin",
                                       "Lo_Fi",
                                       "Meditative",
                                       "Metal",
                                       "Musical",
                                       "National_Folk",
                                       "Native_American",
                                       "New_Age",
                                       "New_Wave",
                                       "Noise",
                                       "none",
                                       "Oldies",
                                       "Opera",
                                       "Other",
                                       "Polka",
                                       "Pop",
                                       "Pop_Folk",
                                       "Pop_Funk",
                                       "Porn_Groove",
                                       "Power_Ballad",
                                       "Pranks",
                                       "Progressive_Rock",
                                       "Psychadelic",
                                       "Psychedelic_Rock",
                                       "Punk",
                                       "Punk_Rock",
                                       "R_and_B",
                                       "Rap",
                                       "Rave",
                                       "Reggae",
                                       "Retro",
                                       "Revival",
                                       "Rhythmic_Soul",
                                       "Rock",
                                       "Rock_and_Roll",
                                       "SambaFolklore",
                                       "Satire",
                                       "Showtunes",
                                       "Ska",
                                       "Slow_Jam",
                                       "Slow_Rock",
                                       "Sonata",
                                       "Soul",
                                       "Sound_Clip",
                                       "Soundtrack",
                                       "Southern_Rock",
                                       "Space",
                                       "SpeechChanson",
                                       "Swing",
                                       "Symphonic_Rock",
                                       "Symphony",
                                       "Tango",
                                       "Techno",
                                       "Techno_Industrial",
                                       "Top_40",
                                       "Trailer",
                                       "Trance",
                                       "Tribal",
                                       "Trip_Hop",
                                       "Vocal"};
    return genres;
}

// The platform is kept by reference and also handed to the year field and the folder chooser, so
// it must outlive the dialog.
TFormAudioFileInfo::TFormAudioFileInfo(QWidget* owner, kavoth::Platform& platform)
    : QDialog(owner), FPlatform(platform) {
    setObjectName("FormAudioFileInfo");
    setWindowTitle("Audio File Information");
    resize(387, 244);

    auto* grid = new QGridLayout;
    // Builds one row of the grid. `box` is a reference to the member pointer, so the call itself
    // fills in cbArtistOn and its fellows; before it they must not be used. The buddy makes the
    // caption's & shortcut move the focus to the field.
    const auto addRow = [this, grid](int row, QCheckBox*& box, const QString& caption,
                                     QWidget* field) {
        box = new QCheckBox(this);
        box->setChecked(true);
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        field->setStyleSheet(kFieldStyle);
        grid->addWidget(box, row, 0);
        grid->addWidget(label, row, 1);
        grid->addWidget(field, row, 2);
    };
    dfsArtist = new TKVEdit(this);
    dfsAlbum = new TKVEdit(this);
    dfsName = new TKVEdit(this);
    dfnYear = new TEditWord(FPlatform, this);
    cbGenre = new QComboBox(this);
    cbGenre->setEditable(true);
    // A genre typed by the user stays in the edit line and is not added to the list.
    cbGenre->setInsertPolicy(QComboBox::NoInsert);
    cbGenre->addItems(Genres());
    // Adding items to an empty combo box selects the first one; without this the dialog would
    // start with "Acapella" as its genre.
    cbGenre->setCurrentIndex(-1);
    cbGenre->setEditText(QString());
    dfsPath = new TKVEdit(this);
    pbOpenFile = new TKVButton("...", this);
    pbOpenFile->setFixedWidth(24);
    addRow(0, cbArtistOn, "&Artist.....", dfsArtist);
    addRow(1, cbAlbumOn, "&Album.....", dfsAlbum);
    addRow(2, cbNameOn, "&Name", dfsName);
    addRow(3, cbYearOn, "&Year..............", dfnYear);
    addRow(4, cbGenreOn, "&Genré", cbGenre);
    addRow(5, cbPathOn, "&Path......", dfsPath);
    grid->addWidget(pbOpenFile, 5, 3);
    // A starting value, so that Year() has a number to read before any source data are loaded or
    // an entry is opened.
    SetYear(2003);

    pbOK = new TKVButton("OK", this);
    pbCancel = new TKVButton("Cancel", this);
    pbHelp = new TKVButton("Help", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pbOK);
    buttons->addWidget(pbCancel);
    buttons->addWidget(pbHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Both OK and Cancel go through handlers of this class and not through accept() and reject(),
    // because EditEntry() goes by FConfirmed.
    connect(pbOK, &TKVButton::Clicked, this, &TFormAudioFileInfo::pbOKClick);
    connect(pbCancel, &TKVButton::Clicked, this, &TFormAudioFileInfo::pbCancelClick);
    connect(pbOpenFile, &TKVButton::Clicked, this, &TFormAudioFileInfo::pbOpenFileClick);
    connect(pbHelp, &TKVButton::Clicked, this, &TFormAudioFileInfo::pbHelpClick);
    kavoth::controls::NameControls({{cbArtistOn, "cbArtistOn"},
                                    {cbAlbumOn, "cbAlbumOn"},
                                    {cbNameOn, "cbNameOn"},
                                    {cbYearOn, "cbYearOn"},
                                    {cbGenreOn, "cbGenreOn"},
                                    {cbPathOn, "cbPathOn"},
                                    {dfsArtist, "dfsArtist"},
                                    {dfsAlbum, "dfsAlbum"},
                                    {dfsName, "dfsName"},
                                    {dfnYear, "dfnYear"},
                                    {cbGenre, "cbGenre"},
                                    {dfsPath, "dfsPath"},
                                    {pbOpenFile, "pbOpenFile"},
                                    {pbOK, "pbOK"},
                                    {pbCancel, "pbCancel"},
                                    {pbHelp, "pbHelp"}});
}

QString TFormAudioFileInfo::Artist() const {
    return dfsArtist->text();
}

QString TFormAudioFileInfo::Album() const {
    return dfsAlbum->text();
}

QString TFormAudioFileInfo::Genre() const {
    return cbGenre->currentText();
}

QString TFormAudioFileInfo::Path() const {
    return dfsPath->text();
}

// Goes through the field's own conversion. The callers in this class that load, save or copy the
// year do so inside a try block, since a text that is no number may end in an exception; YearTag()
// is the variant that answers with an empty string instead.
std::uint16_t TFormAudioFileInfo::Year() const {
    return dfnYear->Value();
}

// The year as text for a tag, or empty when the field holds no whole number from 1 to 65535. "
// 1987 " gives "1987" and "0070" gives "70", while "0", "70000", "abc" and an empty field give an
// empty string.
QString TFormAudioFileInfo::YearTag() const {
    bool ok = false;
    const uint year = dfnYear->text().trimmed().toUInt(&ok);
    return ok && year >= 1 && year <= 65535 ? QString::number(year) : QString();
}

void TFormAudioFileInfo::SetPath(const QString& path) {
    dfsPath->setText(path);
}

// Notes the folder as the field shows it at this moment, typed edits included. It can be called
// while the dialog is open because exec() keeps handling events. With several tracks started in
// one session the last one counts; outside EditEntry() the call does nothing.
void TFormAudioFileInfo::TrackStarting() {
    if (FExecuting) {
        FPathInUse = Path();
    }
}

void TFormAudioFileInfo::SetYear(int year) {
    dfnYear->setText(QString::number(year));
}

// The order is a contract: Snapshot() and Restore() pair the boxes by index, and loading and
// saving match them with their lists of value names. A new box must be put at the same place in
// all of them.
QList<QCheckBox*> TFormAudioFileInfo::OnBoxes() const {
    return {cbArtistOn, cbAlbumOn, cbNameOn, cbYearOn, cbGenreOn, cbPathOn};
}

// Takes the texts as they stand, the year too, so even a year that is no number can be put back
// unchanged. Restore() reads the texts by position, in this same order.
TFormAudioFileInfo::State TFormAudioFileInfo::Snapshot() const {
    State s;
    s.texts = {dfsArtist->text(), dfsAlbum->text(),       dfsName->text(),
               dfnYear->text(),   cbGenre->currentText(), dfsPath->text()};
    for (const QCheckBox* box : OnBoxes()) {
        s.boxes << box->isChecked();
    }
    return s;
}

// Expects a state made by Snapshot(): six texts and one flag per box, as the indexes are not
// checked. The year is set as text and not through SetYear(), which takes only a number.
void TFormAudioFileInfo::Restore(const State& state) {
    dfsArtist->setText(state.texts[0]);
    dfsAlbum->setText(state.texts[1]);
    dfsName->setText(state.texts[2]);
    dfnYear->setText(state.texts[3]);
    cbGenre->setEditText(state.texts[4]);
    dfsPath->setText(state.texts[5]);
    const QList<QCheckBox*> boxes = OnBoxes();
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        boxes[i]->setChecked(state.boxes[i]);
    }
}

// Returns true when the user confirmed, even if no box was ticked and the entry is unchanged.
// After a cancel it returns false, and the entry differs at most in its path.
bool TFormAudioFileInfo::EditEntry(TM3UData& entry) {
    // The only caller edits the source data, whose name is not its own.
    cbNameOn->setEnabled(false);
    dfsName->setEnabled(false);
    dfsArtist->setText(entry.Artist());
    dfsAlbum->setText(entry.Album());
    cbGenre->setEditText(entry.Genre());
    dfsPath->setText(entry.Path());
    // An entry without a year, stored as "0" or as nothing, is offered the current year. A text
    // that is no number, such as "abc", leaves the year the dialog already showed.
    if (entry.Year() != "0" && !entry.Year().isEmpty()) {
        bool ok = false;
        const int year = entry.Year().toInt(&ok);
        if (ok) {
            SetYear(year);
        }
    } else {
        SetYear(FPlatform.Now().date().year());
    }

    // Cleared before each run, so that closing the window by its frame or with Escape, which calls
    // neither button handler, counts as a cancel.
    FConfirmed = false;
    // Taken after the fields were filled from the entry, so a cancel returns to the entry's values
    // and not to those of an earlier session.
    const State opened = Snapshot();
    // Forgets the folder of an earlier session; otherwise a later cancel would bring it back
    // although no track had started.
    FPathInUse.reset();
    // Set only around exec(), as TrackStarting() uses it to tell whether there are unconfirmed
    // edits on screen.
    FExecuting = true;
    exec();
    FExecuting = false;
    // The result of exec() is of no use here: both buttons end in close(), which QDialog treats as
    // a rejection.
    if (!FConfirmed) {
        Restore(opened);
        if (FPathInUse) {
            // Cancel undoes the user's edits, never the folder a track
            // started meanwhile was put in: the tracks after it follow it
            // there, and the playlist export and the MP3 hand-off look for
            // every track's file in it. The entry keeps it too, so that the
            // next opening shows it instead of moving the tracks away.
            dfsPath->setText(*FPathInUse);
            entry.SetPath(*FPathInUse);
        }
        return false;
    }

    // A box that is not ticked protects the entry's old value, though the dialog goes on showing
    // the edited text. The name has no such step, since its box and field are disabled above.
    if (cbArtistOn->isChecked()) {
        entry.SetArtist(dfsArtist->text());
    }
    if (cbAlbumOn->isChecked()) {
        entry.SetAlbum(dfsAlbum->text());
    }
    if (cbYearOn->isChecked()) {
        try {
            entry.SetYear(QString::number(Year()));
        } catch (const std::exception&) {
            // A year that is no number is not copied.
        }
    }
    if (cbGenreOn->isChecked()) {
        entry.SetGenre(cbGenre->currentText());
    }
    if (cbPathOn->isChecked()) {
        entry.SetPath(dfsPath->text());
    }
    return true;
}

// Each value is read with the dialog's present one as default, so a key that lacks some values
// changes only the others. The reads run in order, and an exception ends them there: what was set
// before it stays set.
void TFormAudioFileInfo::LoadSourceData(const QString& keyPath) {
    const QString key = DataKey(keyPath);
    const auto readText = [&key](const QString& name, const QString& current) {
        return RegReadValue(HKEY_CURRENT_USER, key, name, RegValue(current)).toString();
    };
    try {
        dfsArtist->setText(readText("Artist", dfsArtist->text()));
        dfsAlbum->setText(readText("Album", dfsAlbum->text()));
        dfsName->setText(readText("Name", dfsName->text()));
        SetYear(RegReadValue(HKEY_CURRENT_USER, key, "Year", RegValue(static_cast<int>(Year())))
                    .toInt());
        cbGenre->setEditText(readText("Genre", cbGenre->currentText()));
        dfsPath->setText(readText("Path", dfsPath->text()));
        // Paired by index with OnBoxes(), so the two orders must agree; a swap would load one
        // field's tick into another's box.
        const QStringList names = {"ArtistOn", "AlbumOn", "NameOn", "YearOn", "GenreOn", "PathOn"};
        const QList<QCheckBox*> boxes = OnBoxes();
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            boxes[i]->setChecked(
                RegReadValue(HKEY_CURRENT_USER, key, names[i], RegValue(boxes[i]->isChecked()))
                    .toBool());
        }
    } catch (const std::exception&) {
        // The values not read keep what the dialog holds.
    }
}

// Writes all six texts and then the six ticks. A field is saved whether its box is ticked or not,
// because the ticks decide only what EditEntry() copies to an entry.
void TFormAudioFileInfo::SaveSourceData(const QString& keyPath) {
    const QString key = DataKey(keyPath);
    try {
        RegWriteValue(HKEY_CURRENT_USER, key, "Artist", RegValue(dfsArtist->text()));
        RegWriteValue(HKEY_CURRENT_USER, key, "Album", RegValue(dfsAlbum->text()));
        RegWriteValue(HKEY_CURRENT_USER, key, "Name", RegValue(dfsName->text()));
        RegWriteValue(HKEY_CURRENT_USER, key, "Year", RegValue(static_cast<int>(Year())));
        RegWriteValue(HKEY_CURRENT_USER, key, "Genre", RegValue(cbGenre->currentText()));
        RegWriteValue(HKEY_CURRENT_USER, key, "Path", RegValue(dfsPath->text()));
        // The same names in the same order as in LoadSourceData(); a name changed in one place
        // only would no longer be found by the other.
        const QStringList names = {"ArtistOn", "AlbumOn", "NameOn", "YearOn", "GenreOn", "PathOn"};
        const QList<QCheckBox*> boxes = OnBoxes();
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            RegWriteValue(HKEY_CURRENT_USER, key, names[i], RegValue(boxes[i]->isChecked()));
        }
    } catch (const std::exception&) {
        // The next save tries again.
    }
}

// The six fields get the font and both colours; the check boxes and captions are not in the list.
void TFormAudioFileInfo::ApplyLook(const QFont& font, const QColor& textColour,
                                   const QColor& colour) {
    kavoth::controls::ApplyDataFieldLook({dfsArtist, dfsAlbum, dfsName, dfnYear, cbGenre, dfsPath},
                                         font, textColour, colour);
    // The selector names the dialog's class, so the background colour does not spread to the child
    // controls. colour.name() yields the "#rrggbb" form that style sheets accept, for example
    // "#000000" for black.
    setStyleSheet(QString("TFormAudioFileInfo { background-color: %1; }").arg(colour.name()));
}

// The flag must be set before close(), which lets exec() in EditEntry() return and the flag be
// read.
void TFormAudioFileInfo::pbOKClick() {
    FConfirmed = true;
    close();
}

void TFormAudioFileInfo::pbCancelClick() {
    FConfirmed = false;
    close();
}

void TFormAudioFileInfo::pbHelpClick() {
    // The text after "::" is the path of the page inside the help file.
    TKVHHCtrl::ShowTopic(window(),
                         TKVHHCtrl::ApplicationHelpFile() + "::/Menus/audio_source_data.htm");
}

// Changes only the path field. The choice reaches the entry through EditEntry(), on OK and with
// the path box ticked, and a cancel there undoes it like a typed edit.
void TFormAudioFileInfo::pbOpenFileClick() {
    try {
        TFormOutputDestination chooser(this, FPlatform);
        const QString folder = dfsPath->text();
        // Browsing creates a typed folder that does not exist yet.
        if (QFileInfo(folder).isDir() || (!folder.isEmpty() && QDir().mkpath(folder))) {
            // Reached for an existing folder or one just created with its missing parents. The
            // creation comes before the chooser opens, so the folder remains even when nothing is
            // chosen. With an empty path, or one that cannot be created, the chooser starts
            // without a folder.
            chooser.SetChosenFolder(folder);
        } else {
            chooser.SetChosenFolder(QString());
        }
        chooser.ApplyLook(dfsPath->font(), Qt::green, Qt::black);
        // When the chooser is not confirmed, the typed path stays in the field as it was.
        if (chooser.Execute()) {
            dfsPath->setText(chooser.ChosenFolder());
        }
    } catch (const std::exception&) {
        // Browsing reports nothing.
    }
}
