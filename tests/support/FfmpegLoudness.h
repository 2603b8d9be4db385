#pragma once
// The loudness of a file as ffmpeg's ebur128 filter measures it, to hold the
// program's own meter to.

#include "support/WavReaders.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace kavoth::test {

struct FfmpegLoudness {
    bool ok = false;
    std::string error;
    double integrated = 0; // LUFS
    double range = 0;      // LU
    double truePeakDb = 0; // dBTP
};

// The last figures the filter gives for the file: the integrated loudness
// and the range to three decimals, the true peak from its summary (to 0.1
// dB).
inline FfmpegLoudness MeasureWithFfmpeg(const QString& file) {
    FfmpegLoudness m;
    const ProgramRun run =
        RunProgram("ffmpeg", {"-nostats", "-hide_banner", "-i", file, "-af",
                              "ebur128=peak=true:metadata=1,ametadata=print", "-f", "null", "-"});
    if (run.exitCode != 0) {
        m.error = run.err.toStdString();
        return m;
    }
    bool integrated = false;
    bool range = false;
    bool peak = false;
    for (const QByteArray& raw : run.err.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (const qsizetype at = line.indexOf("lavfi.r128.I="); at >= 0) {
            m.integrated = line.mid(at + 13).toDouble(&integrated);
        } else if (const qsizetype at = line.indexOf("lavfi.r128.LRA="); at >= 0) {
            m.range = line.mid(at + 15).toDouble(&range);
        } else if (line.startsWith("Peak:")) {
            m.truePeakDb = line.mid(5).trimmed().split(' ').front().toDouble(&peak);
        }
    }
    m.ok = integrated && range && peak;
    if (!m.ok) {
        m.error = "no figures in: " + run.err.right(800).toStdString();
    }
    return m;
}

} // namespace kavoth::test
