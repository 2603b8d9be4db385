#pragma once
// FLAC files as programs the project did not write see them: the reference
// decoder `flac`, its `metaflac`, and ffmpeg. Samples come back as 16-bit
// values (8-bit ones shifted up by 8 bits, 24-bit ones cut to their top 16
// bits, as libsndfile reads them), so one expectation holds for every
// decoder; a 24-bit decode keeps its exact samples too.

#include "support/WavReaders.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace kavoth::test {

struct FlacDecode {
    bool ok = false; // the decoder ran and exited with 0
    int exitCode = -1;
    std::string error;                 // what it printed on standard error
    std::vector<std::int16_t> samples; // interleaved
    // 24-bit decodes: the samples packed in 3 bytes, little-endian.
    std::vector<std::uint8_t> packed24;
};

// The samples of a WAV-layout PCM buffer (8-bit unsigned, 16-bit signed
// little-endian or 24-bit packed) as the decoders above give them.
inline std::vector<std::int16_t> PcmAs16(const std::vector<std::uint8_t>& pcm, int bits) {
    std::vector<std::int16_t> out;
    if (bits == 24) {
        for (std::size_t i = 0; i + 2 < pcm.size(); i += 3) {
            out.push_back(static_cast<std::int16_t>(pcm[i + 1] | (pcm[i + 2] << 8)));
        }
    } else if (bits == 8) {
        for (const std::uint8_t b : pcm) {
            out.push_back(static_cast<std::int16_t>((b - 128) * 256));
        }
    } else {
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
            out.push_back(static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8)));
        }
    }
    return out;
}

// `flac -d` to raw samples on standard output; `options` go before the file
// (for instance "-F" to decode through errors).
inline FlacDecode DecodeWithFlac(const QString& path, int bits, const QStringList& options = {}) {
    FlacDecode result;
    const ProgramRun run =
        RunProgram(QStringLiteral("flac"), QStringList{"-d", "-c", "-s", "--force-raw-format",
                                                       "--endian=little", "--sign=signed"} +
                                               options + QStringList{path});
    result.exitCode = run.exitCode;
    result.ok = run.finished && run.exitCode == 0;
    result.error = run.err.toStdString();
    const auto* data = reinterpret_cast<const std::uint8_t*>(run.out.constData());
    if (bits == 24) {
        result.packed24.assign(data, data + run.out.size());
        result.samples = PcmAs16(result.packed24, 24);
    } else if (bits == 8) {
        for (qsizetype i = 0; i < run.out.size(); ++i) {
            result.samples.push_back(
                static_cast<std::int16_t>(static_cast<std::int8_t>(data[i]) * 256));
        }
    } else {
        for (qsizetype i = 0; i + 1 < run.out.size(); i += 2) {
            result.samples.push_back(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8)));
        }
    }
    return result;
}

// ffmpeg's own FLAC decoder, to signed 16-bit samples; with `bits` 24, to
// packed 24-bit ones, without any conversion.
inline FlacDecode DecodeWithFfmpeg(const QString& path, int bits = 16) {
    FlacDecode result;
    const bool wide = bits == 24;
    const ProgramRun run =
        RunProgram(QStringLiteral("ffmpeg"),
                   {"-v", "error", "-i", path, "-map", "0:a:0", "-f", wide ? "s24le" : "s16le",
                    "-acodec", wide ? "pcm_s24le" : "pcm_s16le", "-"});
    result.exitCode = run.exitCode;
    result.ok = run.finished && run.exitCode == 0;
    result.error = run.err.toStdString();
    const auto* data = reinterpret_cast<const std::uint8_t*>(run.out.constData());
    if (wide) {
        result.packed24.assign(data, data + run.out.size());
        result.samples = PcmAs16(result.packed24, 24);
        return result;
    }
    for (qsizetype i = 0; i + 1 < run.out.size(); i += 2) {
        result.samples.push_back(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8)));
    }
    return result;
}

// The metadata blocks as `metaflac --list` shows them, in file order.
struct FlacBlock {
    std::string type; // "STREAMINFO", "VORBIS_COMMENT", "PADDING", ...
    std::int64_t length = -1;
    bool isLast = false;
};
struct FlacMetadata {
    bool ok = false;
    std::string error;
    std::vector<FlacBlock> blocks;
    std::int64_t totalSamples = -1;
    int channels = 0;
    int bits = 0;
    int rate = 0;
    std::string md5;
    std::int64_t comments = -1;
};

inline FlacMetadata ListWithMetaflac(const QString& path) {
    FlacMetadata meta;
    const ProgramRun run = RunProgram(QStringLiteral("metaflac"), {"--list", path});
    meta.ok = run.finished && run.exitCode == 0;
    meta.error = run.err.toStdString();
    for (QByteArray line : run.out.split('\n')) {
        line = line.trimmed();
        const qsizetype colon = line.indexOf(':');
        const QByteArray key = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (line.startsWith("METADATA block #")) {
            meta.blocks.emplace_back();
        } else if (meta.blocks.empty()) {
            continue;
        } else if (key == "type") {
            // "4 (VORBIS_COMMENT)"
            const qsizetype open = value.indexOf('(');
            meta.blocks.back().type =
                value.mid(open + 1, value.indexOf(')') - open - 1).toStdString();
        } else if (key == "length") {
            meta.blocks.back().length = value.toLongLong();
        } else if (key == "is last") {
            meta.blocks.back().isLast = value == "true";
        } else if (key == "total samples") {
            meta.totalSamples = value.toLongLong();
        } else if (key == "channels") {
            meta.channels = value.toInt();
        } else if (key == "bits-per-sample") {
            meta.bits = value.toInt();
        } else if (key == "sample_rate") {
            meta.rate = value.split(' ').front().toInt();
        } else if (key == "MD5 signature") {
            meta.md5 = value.toStdString();
        } else if (key == "comments") {
            meta.comments = value.toLongLong();
        }
    }
    return meta;
}

} // namespace kavoth::test
