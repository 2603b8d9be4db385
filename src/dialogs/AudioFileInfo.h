#pragma once
// Audio source data: what is being recorded and the folder its tracks go to.
// The fields are the program's live source data.

#include <QDialog>
#include <QString>

#include <cstdint>

class TFormAudioFileInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormAudioFileInfo(QWidget* owner = nullptr);

    QString Artist() const { return FArtist; }
    QString Album() const { return FAlbum; }
    QString Genre() const { return FGenre; }
    QString Path() const { return FPath; }
    std::uint16_t Year() const { return FYear; }
    void SetPath(const QString& path) { FPath = path; }

private:
    QString FArtist;
    QString FAlbum;
    QString FGenre;
    QString FPath;
    std::uint16_t FYear = 2003;
};
