/*
 * Supplies names for new tracks and lets the user edit where they come from: a built-in name, a
 * default name, or a list used up from the top. The controls themselves hold the data, so
 * TrackNameFor takes the first line straight out of the memo, even while the dialog is open. Each
 * name taken marks the list unsaved until SaveTrackNameList has written it to the registry.
 * Execute snapshots the controls and puts them back on cancel, leaving out names that tracks took
 * in the meantime.
 */
#include "dialogs/TFormTrackNames.h"

#include "controls/ControlNames.h"
#include "controls/TKVButton.h"
#include "controls/TKVEdit.h"
#include "controls/TKVHHCtrl.h"
#include "settings/KVRegistry.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <exception>

using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegReadValue;
using kavoth::settings::RegValue;
using kavoth::settings::RegWriteValue;

namespace {

// Used with the counter text whenever neither the list nor the default field yields a name:
// counter "07" gives "Track07".
const QString kBuiltInName = "Track";
const char* const kFieldStyle = "background-color: black; color: lime;";

} // namespace

TFormTrackNames::TFormTrackNames(QWidget* owner) : TFormHHCtrl(owner) {
    setObjectName("FormTrackNames");
    setWindowTitle("List of Track Names");

    dfsDefaultName = new TKVEdit(this);
    dfsDefaultName->setObjectName("dfsDefaultName");
    dfsDefaultName->setStyleSheet(kFieldStyle);
    mTrackNames = new QPlainTextEdit(this);
    mTrackNames->setObjectName("mTrackNames");
    mTrackNames->setStyleSheet(kFieldStyle);
    mTrackNames->setLineWrapMode(QPlainTextEdit::NoWrap);
    mTrackNames->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mTrackNames->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    rbUseNone = new QRadioButton(this);
    rbUseDefault = new QRadioButton(this);
    rbUseTheList = new QRadioButton(this);
    // The group makes the three buttons exclusive, so checking one clears the others and the mode
    // tests can look at a single button.
    auto* group = new QButtonGroup(this);
    lblUseNone = new QLabel("Use none", this);
    lblUseDefault = new QLabel("Use default", this);
    lblUseTheList = new QLabel("Use the list", this);
    for (QRadioButton* rb : {rbUseNone, rbUseDefault, rbUseTheList}) {
        rb->setFixedSize(15, 15);
        group->addButton(rb);
    }
    for (QLabel* l : {lblUseNone, lblUseDefault, lblUseTheList}) {
        l->setFixedSize(70, 15);
        l->setStyleSheet("color: lime; background-color: black; font-weight: bold;");
        // The captions are plain labels beside textless buttons; eventFilter is what makes a click
        // on them choose the mode.
        l->installEventFilter(this);
    }
    rbUseTheList->setChecked(true);

    pbOK = new TKVButton("OK", this);
    pbCancel = new TKVButton("Cancel", this);
    pbHelp = new TKVButton("Help", this);

    auto* modes = new QGridLayout;
    modes->addWidget(rbUseNone, 0, 0);
    modes->addWidget(lblUseNone, 0, 1);
    modes->addWidget(rbUseDefault, 1, 0);
    modes->addWidget(lblUseDefault, 1, 1);
    modes->addWidget(rbUseTheList, 2, 0);
    modes->addWidget(lblUseTheList, 2, 1);
    auto* left = new QVBoxLayout;
    left->addLayout(modes);
    left->addWidget(new QLabel("Default", this));
    left->addWidget(dfsDefaultName);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel("Track Names", this));
    right->addWidget(mTrackNames);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pbOK);
    buttons->addWidget(pbCancel);
    buttons->addWidget(pbHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(pbOK, &TKVButton::Clicked, this, &TFormTrackNames::pbOKClick);
    connect(pbCancel, &TKVButton::Clicked, this, &TFormTrackNames::pbCancelClick);
    connect(pbHelp, &TKVButton::Clicked, this, &TFormTrackNames::pbHelpClick);
    kavoth::controls::NameControls({{rbUseNone, "rbUseNone"},
                                    {rbUseDefault, "rbUseDefault"},
                                    {rbUseTheList, "rbUseTheList"},
                                    {lblUseNone, "lblUseNone"},
                                    {lblUseDefault, "lblUseDefault"},
                                    {lblUseTheList, "lblUseTheList"},
                                    {pbOK, "pbOK"},
                                    {pbCancel, "pbCancel"},
                                    {pbHelp, "pbHelp"}});
}

// Reads the memo as one name per line. "A\nB\n" splits into "A", "B" and an empty piece, which is
// dropped; blank lines further up stay and count as entries.
QStringList TFormTrackNames::TrackNames() const {
    const QString text = mTrackNames->toPlainText();
    if (text.isEmpty()) {
        return {};
    }
    QStringList lines = text.split(u'\n');
    // A memo's last line break ends the last name; it starts no new one.
    if (lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

void TFormTrackNames::SetTrackNames(const QStringList& names) {
    mTrackNames->setPlainText(names.join(u'\n'));
}

// Consumes a name, so call it once per track; NextNameIsListed looks without taking. A listed name
// is returned without the counter. A blank line is used up too, but yields the built-in name with
// the counter, and so does an empty list.
QString TFormTrackNames::TrackNameFor(const QString& counterText) {
    if (rbUseTheList->isChecked()) {
        QStringList names = TrackNames();
        if (!names.isEmpty()) {
            const QString first = names.takeFirst();
            SetTrackNames(names);
            FListUnsaved = true;
            // Execute runs a nested event loop, so a track can start while the dialog is open.
            // Recording the name lets a cancel keep it out of the restored list.
            if (FExecuting) {
                FTakenWhileOpen << first;
            }
            return first.isEmpty() ? kBuiltInName + counterText : first;
        }
    }
    return CounterName(counterText);
}

// True exactly when TrackNameFor would return a line of the list, since a blank first line falls
// back to the counter name.
bool TFormTrackNames::NextNameIsListed() const {
    if (!rbUseTheList->isChecked()) {
        return false;
    }
    const QStringList names = TrackNames();
    return !names.isEmpty() && !names.first().isEmpty();
}

// The default name counts only in its own mode and only when filled in. In list mode, reached when
// the list has run out, the result is the built-in name.
QString TFormTrackNames::CounterName(const QString& counterText) const {
    if (rbUseDefault->isChecked()) {
        const QString name = dfsDefaultName->text();
        return (name.isEmpty() ? kBuiltInName : name) + counterText;
    }
    return kBuiltInName + counterText;
}

TFormTrackNames::State TFormTrackNames::Snapshot() const {
    State s;
    s.defaultName = dfsDefaultName->text();
    s.names = TrackNames();
    // The numbers 0, 1 and 2 stand for none, default and list; Restore maps them back and must
    // change along with this line.
    s.mode = rbUseNone->isChecked() ? 0 : rbUseDefault->isChecked() ? 1 : 2;
    return s;
}

void TFormTrackNames::Restore(const State& state) {
    dfsDefaultName->setText(state.defaultName);
    SetTrackNames(state.names);
    (state.mode == 0 ? rbUseNone : state.mode == 1 ? rbUseDefault : rbUseTheList)->setChecked(true);
}

bool TFormTrackNames::Execute() {
    FConfirmed = false;
    // Taken before the dialog opens, as the user edits the live controls and a cancel has nothing
    // else to return to.
    State opened = Snapshot();
    FTakenWhileOpen.clear();
    FExecuting = true;
    try {
        exec();
    } catch (const std::exception&) {
        // The dialog's outcome is what its buttons set before the error.
    }
    // Reached after a caught error as well, so names taken later are not recorded as taken during
    // the dialog.
    FExecuting = false;
    if (!FConfirmed) {
        // Cancel undoes the user's edits, never what a track took meanwhile:
        // a name given back would name the next track too and truncate the
        // file that holds the first.
        for (const QString& taken : std::as_const(FTakenWhileOpen)) {
            // Removes one match per taken name, so duplicates keep their count: opened with A, B,
            // A and one A taken, the list comes back as B, A.
            opened.names.removeOne(taken);
        }
        Restore(opened);
        // A save made while the dialog was open may have cleared the flag after writing the edited
        // list. Since Restore has just replaced that list, it needs writing again if any name was
        // taken.
        FListUnsaved = FListUnsaved || !FTakenWhileOpen.isEmpty();
    }
    return FConfirmed;
}

void TFormTrackNames::LoadTrackNames(const QString& keyPath) {
    try {
        dfsDefaultName->setText(RegReadValue(HKEY_CURRENT_USER, keyPath, "DefaultName",
                                             RegValue(dfsDefaultName->text()))
                                    .toString());
        mTrackNames->clear();
        const QString stored =
            RegReadValue(HKEY_CURRENT_USER, keyPath, "TrackNameList", RegValue(QString()))
                .toString();
        // CR LF comes first in the pattern so that it counts as one break; otherwise each pair
        // would add an empty name. "A\r\nB\r\n" gives A and B once the empty last piece is
        // removed.
        QStringList lines = stored.split(QRegularExpression("\r\n|\r|\n"));
        if (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        SetTrackNames(lines);
    } catch (const std::exception&) {
        // Settings that cannot be read leave the dialog as it is.
    }
}

void TFormTrackNames::SaveTrackNames(const QString& keyPath) {
    try {
        RegWriteValue(HKEY_CURRENT_USER, keyPath, "DefaultName", RegValue(dfsDefaultName->text()));
    } catch (const std::exception&) {
        // Nothing to report: the next save tries again.
    }
    // Outside the try block, so a failure to store the default name does not keep the list from
    // being saved.
    SaveTrackNameList(keyPath);
}

// Writes only the list, and only if names were taken since its last successful save; the default
// name is left alone.
void TFormTrackNames::SaveListConsumption(const QString& keyPath) {
    if (FListUnsaved) {
        SaveTrackNameList(keyPath);
    }
}

void TFormTrackNames::SaveTrackNameList(const QString& keyPath) {
    try {
        QString list;
        for (const QString& line : TrackNames()) {
            // Every line gets a break, the last included, matching LoadTrackNames, which drops the
            // empty piece after it.
            list += line + "\r\n";
        }
        RegWriteValue(HKEY_CURRENT_USER, keyPath, "TrackNameList", RegValue(list));
        // Cleared only after the write went through. If it throws, the flag keeps its value and
        // SaveListConsumption can try again.
        FListUnsaved = false;
    } catch (const std::exception&) {
        // Nothing to report: the next save tries again.
    }
}

void TFormTrackNames::lblUseNoneClick() {
    rbUseNone->setChecked(true);
}

void TFormTrackNames::lblUseDefaultClick() {
    rbUseDefault->setChecked(true);
}

void TFormTrackNames::cbUseTheListClick() {
    rbUseTheList->setChecked(true);
}

void TFormTrackNames::pbOKClick() {
    // Set before closing, because Execute reads it as soon as exec returns and would otherwise
    // undo the edits.
    FConfirmed = true;
    close();
}

void TFormTrackNames::pbCancelClick() {
    FConfirmed = false;
    close();
}

void TFormTrackNames::pbHelpClick() {
    TKVHHCtrl::ShowTopic(window(), TKVHHCtrl::ApplicationHelpFile() + "::/Menus/tracknames.htm");
}

// Acts on the release of any mouse button over a caption, then passes the event on to the base
// class instead of swallowing it.
bool TFormTrackNames::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lblUseNone) {
            lblUseNoneClick();
        } else if (watched == lblUseDefault) {
            lblUseDefaultClick();
        } else if (watched == lblUseTheList) {
            cbUseTheListClick();
        }
    }
    return TFormHHCtrl::eventFilter(watched, event);
}
