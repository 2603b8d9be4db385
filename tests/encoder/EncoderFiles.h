#pragma once
// Test tracks and session playlists on disk, and what a player reads back
// from the MP3s: libsndfile decodes them through mpg123, independently of
// how they were written.

#include "EncodeTask.h"
#include "M3UData.h"
#include "M3UFile.h"
#include "M3UList.h"

#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kavoth::encoder::test {

// A sine tone, so the encoder has real sound to work on.
inline bool writeWav(const QString& path, int frames, int channels = 2, int rate = 44100) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (sf == nullptr) {
        return false;
    }
    std::vector<short> samples(static_cast<std::size_t>(frames) *
                               static_cast<std::size_t>(channels));
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<short>(8000.0 * std::sin(i * 2.0 * M_PI * 440.0 / rate));
        for (int c = 0; c < channels; ++c) {
            samples[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) +
                    static_cast<std::size_t>(c)] = v;
        }
    }
    const bool ok = sf_writef_short(sf, samples.data(), frames) == frames;
    return sf_close(sf) == 0 && ok;
}

struct Decoded {
    bool opened = false;
    SF_INFO info{};
    std::int64_t framesRead = 0;
    std::map<int, QString> strings; // SF_STR_* to text
};

inline Decoded decode(const QString& path) {
    Decoded out;
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_READ, &out.info);
    if (sf == nullptr) {
        return out;
    }
    out.opened = true;
    for (int key : {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_ALBUM, SF_STR_DATE, SF_STR_GENRE}) {
        if (const char* text = sf_get_string(sf, key)) {
            out.strings[key] = QString::fromUtf8(text);
        }
    }
    std::vector<float> block(4096 * static_cast<std::size_t>(out.info.channels));
    sf_count_t got = 0;
    while ((got = sf_readf_float(sf, block.data(), 4096)) > 0) {
        out.framesRead += got;
    }
    sf_close(sf);
    return out;
}

// A session playlist as the recorder's hand-off writes it: each entry's
// FileName and line are the track's full path.
inline void writeSession(const QString& playlist, const std::vector<TM3UData>& entries) {
    QStringList lines;
    TM3UList list;
    for (const TM3UData& entry : entries) {
        lines << entry.FileName();
        list.Add(entry.Clone());
    }
    M3UFile::SaveRange(playlist, lines, list, 0, static_cast<int>(entries.size()) - 1);
}

inline TM3UData entryFor(const QString& path, const QString& artist = "Artist",
                         const QString& album = "Album", const QString& year = "1977",
                         const QString& genre = "Rock") {
    return TM3UData(artist, album, QFileInfo(path).absolutePath(), QString(), false, year,
                    QString(), QString(), genre, path, false);
}

// Everything in the folder, hidden files included, so a leftover temporary
// file shows.
inline QStringList folderContents(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

} // namespace kavoth::encoder::test
