#pragma once
// One playlist entry: the descriptive data of a recorded track as the
// extended M3U file carries it. The name is not stored: it is always the
// file-name part of FileName. UI thread only, like every playlist class.

#include <QString>

#include <memory>

class TM3UData {
public:
    // Every text empty, both flags false.
    TM3UData() = default;

    // Sets the fields through their writers in parameter order. The FileName
    // writer runs after the Name writer, so `name` leaves no trace: the
    // entry's FileName is always `fileName`.
    TM3UData(const QString& artist, const QString& album, const QString& path, const QString& name,
             bool played, const QString& year, const QString& format, const QString& encoder,
             const QString& genre, const QString& fileName, bool relativePath);

    const QString& Artist() const { return FArtist; }
    const QString& Album() const { return FAlbum; }
    const QString& Path() const { return FPath; }
    QString Name() const;
    bool Played() const { return FPlayed; }
    const QString& Year() const { return FYear; }
    const QString& Format() const { return FFormat; }
    const QString& Encoder() const { return FEncoder; }
    const QString& Genre() const { return FGenre; }
    const QString& FileName() const { return FFileName; }
    bool RelativePath() const { return FRelativePath; }

    void SetArtist(const QString& value) { FArtist = value; }
    void SetAlbum(const QString& value) { FAlbum = value; }
    void SetPath(const QString& value) { FPath = value; }
    // Replaces FileName by the name part of `value`: any folder in the old
    // FileName is lost.
    void SetName(const QString& value);
    void SetPlayed(bool value) { FPlayed = value; }
    void SetYear(const QString& value) { FYear = value; }
    void SetFormat(const QString& value) { FFormat = value; }
    void SetEncoder(const QString& value) { FEncoder = value; }
    void SetGenre(const QString& value) { FGenre = value; }
    void SetFileName(const QString& value) { FFileName = value; }
    void SetRelativePath(bool value) { FRelativePath = value; }

    std::unique_ptr<TM3UData> Clone() const;

    // Takes every field but Played from `source`, and FileName too unless
    // `keepFileName` is set.
    void AssignFrom(const TM3UData& source, bool keepFileName);

    // The source data's tags, leaving this entry's file and Played flag.
    void AssignTags(const TM3UData& source);

    friend bool operator==(const TM3UData&, const TM3UData&) = default;

private:
    QString FArtist;
    QString FAlbum;
    QString FPath;
    QString FFileName;
    bool FPlayed = false;
    QString FYear;
    QString FFormat;
    QString FEncoder;
    QString FGenre;
    bool FRelativePath = false;
};
