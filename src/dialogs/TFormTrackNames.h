#pragma once
// Track names: the rule that names each new track, held in the dialog's own
// controls (mode, default name, list of names), which stay in force for as
// long as the program runs. Cancel and the close box put back what the
// dialog showed when it opened, less the names tracks took meanwhile (remote
// commands and the timer start tracks while the dialog is open). UI thread
// only.

#include "controls/TFormHHCtrl.h"

#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QRadioButton;
class TKVButton;
class TKVEdit;

class TFormTrackNames : public TFormHHCtrl {
    Q_OBJECT
public:
    explicit TFormTrackNames(QWidget* owner = nullptr);

    // The name (without folder or extension) of the track whose counter text
    // is `counterText` (at least three digits). In list mode the list's first
    // line is used and removed.
    QString TrackNameFor(const QString& counterText);
    // The next TrackNameFor answers a name of the list, which does not
    // change with the counter.
    bool NextNameIsListed() const;
    // The name the counter gives without the list: what TrackNameFor answers
    // once the list is used up. Takes nothing from the list.
    QString CounterName(const QString& counterText) const;

    // Shows the dialog modally; true when OK closed it.
    bool Execute();
    bool Confirmed() const { return FConfirmed; }

    // "DefaultName" and "TrackNameList" under `keyPath` of HKEY_CURRENT_USER.
    // The mode is not stored. Errors are swallowed.
    void LoadTrackNames(const QString& keyPath);
    void SaveTrackNames(const QString& keyPath);
    // Stores "TrackNameList" when tracks have taken names from the list since
    // it was last stored.
    void SaveListConsumption(const QString& keyPath);

    // The names of the list, one per memo line.
    QStringList TrackNames() const;
    void SetTrackNames(const QStringList& names);

    void lblUseNoneClick();
    void lblUseDefaultClick();
    void cbUseTheListClick();
    void pbOKClick();
    void pbCancelClick();
    void pbHelpClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls; each one's object name is its field's name.
    TKVEdit* dfsDefaultName = nullptr;
    QPlainTextEdit* mTrackNames = nullptr;
    QRadioButton* rbUseNone = nullptr;
    QRadioButton* rbUseDefault = nullptr;
    QRadioButton* rbUseTheList = nullptr;
    QLabel* lblUseNone = nullptr;
    QLabel* lblUseDefault = nullptr;
    QLabel* lblUseTheList = nullptr;
    TKVButton* pbOK = nullptr;
    TKVButton* pbCancel = nullptr;
    TKVButton* pbHelp = nullptr;

    struct State {
        QString defaultName;
        QStringList names;
        int mode = 2;
    };
    State Snapshot() const;
    void Restore(const State& state);

    void SaveTrackNameList(const QString& keyPath);

    bool FConfirmed = false;
    bool FListUnsaved = false;
    bool FExecuting = false;
    QStringList FTakenWhileOpen;
};
