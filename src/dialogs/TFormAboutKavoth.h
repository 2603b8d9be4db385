#pragma once
// The about box: the program's name and release over a background picture,
// links to the maker's home page and support page, and a credits banner
// whose picture and address the registry may name.
//
// Threads: UI thread only.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TKVButton;
class QWidget;

namespace kavoth {
class Platform;
}

class TFormAboutKavoth : public QDialog {
    Q_OBJECT
public:
    static const QString kCreditsKey;
    // Opened by the banner when its own address cannot be had.
    static const QString kFallbackHomePage;

    TFormAboutKavoth(QWidget* owner, kavoth::Platform& platform, const QString& programName,
                     const QString& release, const QString& notice = QString());

    QString ProgramName() const;
    QString Release() const;

    // The addresses of the home page and support buttons.
    void SetLinks(const QString& homePageUrl, const QString& supportUrl);
    QString HomePageUrl() const { return FHomePageUrl; }
    QString SupportUrl() const { return FSupportUrl; }

    // Stretches the label across the background picture.
    void CentreLabel(QLabel* label);

    // Handlers.
    void pbHomepageClick();
    void pbEmailClick();
    void pbCreditsClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The controls; each one's object name is its field's name.
    QWidget* Background = nullptr;
    QLabel* lblProgram = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblFhGText = nullptr;
    TKVButton* pbClose = nullptr;
    TKVButton* pbHomepage = nullptr;
    TKVButton* pbEmail = nullptr;
    QPushButton* pbCredits = nullptr;

    void PrepareCredits();

    kavoth::Platform& FPlatform;
    QString FHomePageUrl;
    QString FSupportUrl;
};
