#pragma once
// Test tracks and session playlists on disk. What a player reads back from
// the MP3s comes from ReadWav of TestWav.h: libsndfile decodes them through
// mpg123, independently of how they were written.

#include "EncodeTask.h"
#include "audio/TrackFileWriter.h"
#include "playlist/M3UFile.h"
#include "playlist/TM3UData.h"
#include "playlist/TM3UList.h"
#include "support/TestWav.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <fcntl.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace kavoth::encoder::test {

// A sine tone, so the encoder has real sound to work on.
inline ::testing::AssertionResult writeWav(const QString& path, int frames, int channels = 2,
                                           int rate = 44100) {
    std::vector<short> samples(static_cast<std::size_t>(frames) *
                               static_cast<std::size_t>(channels));
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<short>(8000.0 * std::sin(i * 2.0 * M_PI * 440.0 / rate));
        for (int c = 0; c < channels; ++c) {
            samples[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) +
                    static_cast<std::size_t>(c)] = v;
        }
    }
    return kavoth::test::WriteWav(path, rate, channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples);
}

// A FLAC track of a tone as the recorder writes it (through its own track
// file writer).
inline ::testing::AssertionResult writeRecorderFlac(const QString& path, int frames,
                                                    int channels = 2, int rate = 44100) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        return ::testing::AssertionFailure() << "cannot create " << path.toStdString();
    }
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::uint16_t>(
            static_cast<short>(8000.0 * std::sin(i * 2.0 * M_PI * 440.0 / rate)));
        for (int c = 0; c < channels; ++c) {
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    try {
        const auto writer = kavoth::audio::TrackFileWriter::Open(
            fd, kavoth::audio::WaveFormat{channels, 16, rate}, kavoth::audio::TrackFileType::Flac);
        writer->write(bytes.data(), bytes.size());
        writer->close();
    } catch (const std::exception& error) {
        return ::testing::AssertionFailure() << error.what();
    }
    return ::testing::AssertionSuccess();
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
