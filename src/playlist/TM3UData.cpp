/*
 * Fills and copies one entry, with Name and FileName sharing the single string FFileName, so
 * whichever of their two writers runs last decides what both getters return.
 */
#include "playlist/TM3UData.h"

#include "playlist/TFileInfo.h"

TM3UData::TM3UData(const QString& artist, const QString& album, const QString& path,
                   const QString& name, bool played, const QString& year, const QString& format,
                   const QString& encoder, const QString& genre, const QString& fileName,
                   bool relativePath) {
    SetArtist(artist);
    SetAlbum(album);
    SetPath(path);
    SetName(name);
    SetPlayed(played);
    SetYear(year);
    SetFormat(format);
    SetEncoder(encoder);
    SetGenre(genre);
    SetFileName(fileName);
    SetRelativePath(relativePath);
}

QString TM3UData::Name() const {
    return TFileInfo::ExtractName(FFileName);
}

void TM3UData::SetName(const QString& value) {
    FFileName = TFileInfo::ExtractName(value);
}

std::unique_ptr<TM3UData> TM3UData::Clone() const {
    return std::make_unique<TM3UData>(*this);
}

void TM3UData::AssignFrom(const TM3UData& source, bool keepFileName) {
    // Name is cut from FFileName on reading, so keeping the file name keeps the Name too.
    if (!keepFileName) {
        FFileName = source.FFileName;
    }
    FArtist = source.FArtist;
    FAlbum = source.FAlbum;
    FYear = source.FYear;
    FFormat = source.FFormat;
    FEncoder = source.FEncoder;
    FGenre = source.FGenre;
    // The path and its flag move even when the file name is kept, so AssignTags changes them as
    // well.
    FPath = source.FPath;
    FRelativePath = source.FRelativePath;
}

void TM3UData::AssignTags(const TM3UData& source) {
    AssignFrom(source, true);
}
