#pragma once
// The base of the help-aware dialogs: F1 shows the help topic of the
// nearest widget, from the focused one outwards, that carries a help
// context; with none, F1 does nothing. UI thread only.

#include <QDialog>
#include <QString>

class TFormHHCtrl : public QDialog {
    Q_OBJECT
public:
    explicit TFormHHCtrl(QWidget* parent = nullptr);

    // A help location for this form's own F1 help (see TKVHHCtrl.h); empty
    // by default, which switches F1 help off.
    QString HelpFile() const { return FHelpFile; }
    void SetHelpFile(const QString& location) { FHelpFile = location; }

    // The topic of a help context; no form of the program has topics of its
    // own, so every context shows the start page.
    virtual QString TopicForContext(int context) const;

    // Answers F1 for `from` and its parents; answers whether help was shown.
    bool HelpRequest(QWidget* from);

    // Help contexts ride on the widgets as a property.
    static void SetHelpContext(QWidget* widget, int context);
    // The first non-zero context from `widget` outwards, or 0.
    static int HelpContextFrom(const QWidget* widget);

private:
    QString FHelpFile;
};
