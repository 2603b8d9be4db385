/*
 * Reads and writes sound files through libsndfile on behalf of tests. Both readers start with Open
 * and then take either converted 16-bit samples with tags or the stored bytes; a file that cannot
 * be opened comes back as a result with its flag unset. Both writers run Create, one write and
 * Close in that order, and the first step that fails supplies the assertion message.
 */
#include "support/TestWav.h"

#include "audio/SndFile.h"

#include <QFile>

using kavoth::audio::SndFile;

namespace kavoth::test {

namespace {

constexpr sf_count_t kBlockFrames = 4096;

TestWav Open(const QString& path, SndFile& file) {
    TestWav wav;
    // Read apart from libsndfile, so the id is there even for a file that libsndfile refuses. A
    // file shorter than four bytes gives a shorter id.
    QFile bytes(path);
    if (bytes.open(QIODevice::ReadOnly)) {
        wav.chunkId = bytes.read(4).toStdString();
    }
    file = SndFile(QFile::encodeName(path).constData(), SFM_READ, wav.info);
    wav.opened = static_cast<bool>(file);
    return wav;
}

::testing::AssertionResult Create(const QString& path, int sampleRate, int channels, int format,
                                  SndFile& file) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    file = SndFile(QFile::encodeName(path).constData(), SFM_WRITE, info);
    if (!file) {
        return ::testing::AssertionFailure()
               << "cannot create " << path.toStdString() << ": " << file.error();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Close(const QString& path, SndFile& file, bool complete) {
    // A short write is reported before closing, while the file can still give its error text.
    if (!complete) {
        return ::testing::AssertionFailure()
               << "cannot write " << path.toStdString() << ": " << file.error();
    }
    // Closing can still write to the file, so it can fail after every sample was accepted.
    if (file.close() != 0) {
        return ::testing::AssertionFailure() << "cannot complete " << path.toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TestWav ReadWav(const QString& path) {
    SndFile file;
    TestWav wav = Open(path, file);
    if (!wav.opened) {
        return wav;
    }
    for (int key : {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_ALBUM, SF_STR_DATE, SF_STR_GENRE}) {
        // libsndfile returns null for a tag the file lacks, so absent tags get no map entry.
        if (const char* text = sf_get_string(file.get(), key)) {
            wav.strings[key] = QString::fromUtf8(text);
        }
    }
    const auto channels = static_cast<std::size_t>(wav.info.channels);
    std::vector<short> block(static_cast<std::size_t>(kBlockFrames) * channels);
    sf_count_t got = 0;
    // Runs until libsndfile has no more frames, not up to the header's count. 10000 frames arrive
    // as 4096, 4096 and 1808; only the filled part of the last block is appended, 3616 samples in
    // stereo.
    while ((got = sf_readf_short(file.get(), block.data(), kBlockFrames)) > 0) {
        wav.samples.insert(wav.samples.end(), block.begin(),
                           block.begin() + static_cast<std::ptrdiff_t>(got) *
                                               static_cast<std::ptrdiff_t>(channels));
        wav.framesRead += got;
    }
    return wav;
}

TestWav ReadWavData(const QString& path) {
    SndFile file;
    TestWav wav = Open(path, file);
    if (!wav.opened) {
        return wav;
    }
    const int subtype = wav.info.format & SF_FORMAT_SUBMASK;
    // The last case stands for 16-bit samples. A stereo 24-bit frame takes 2 * 3 = 6 bytes.
    const int frameBytes = wav.info.channels * (subtype == SF_FORMAT_PCM_U8   ? 1
                                                : subtype == SF_FORMAT_PCM_24 ? 3
                                                                              : 2);
    wav.data.resize(static_cast<std::size_t>(wav.info.frames) *
                    static_cast<std::size_t>(frameBytes));
    // Shrinks the buffer from the announced size to what was read: 360 of 400 bytes of 16-bit
    // stereo leave framesRead at 90.
    wav.data.resize(static_cast<std::size_t>(
        sf_read_raw(file.get(), wav.data.data(), static_cast<sf_count_t>(wav.data.size()))));
    wav.framesRead = static_cast<std::int64_t>(wav.data.size()) / frameBytes;
    return wav;
}

::testing::AssertionResult WriteWav(const QString& path, int sampleRate, int channels, int format,
                                    const std::vector<short>& samples) {
    SndFile file;
    if (auto created = Create(path, sampleRate, channels, format, file); !created) {
        return created;
    }
    // sf_writef_short counts frames, not samples: 2000 stereo samples are 1000 frames.
    const auto frames = static_cast<sf_count_t>(samples.size()) / channels;
    return Close(path, file, sf_writef_short(file.get(), samples.data(), frames) == frames);
}

::testing::AssertionResult WriteWavData(const QString& path, int sampleRate, int channels,
                                        int format, const std::vector<std::uint8_t>& data) {
    SndFile file;
    if (auto created = Create(path, sampleRate, channels, format, file); !created) {
        return created;
    }
    // Raw writes are counted in bytes, and libsndfile expects them to make up whole frames.
    const auto bytes = static_cast<sf_count_t>(data.size());
    return Close(path, file, sf_write_raw(file.get(), data.data(), bytes) == bytes);
}

} // namespace kavoth::test
