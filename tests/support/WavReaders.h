#pragma once
// WAV files as readers the project did not write see them: the system's own
// Python with its standard `wave` module, sox and soxi, ffprobe and ffmpeg.
// Each reader answers what it makes of the format and the sample bytes it
// decodes, so a test can hold all of them to the same expectation. A reader
// that refuses the file answers `opened` false and says why in `error`.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kavoth::test {

// The interpreter of the distribution the program is built for, not one a
// developer may have put first on PATH: its `wave` module is the one users
// have.
inline const QString kSystemPython = QStringLiteral("/usr/bin/python3");

struct ReaderView {
    bool opened = false;
    std::string error;
    int channels = 0;
    int bits = 0;
    int rate = 0;
    std::int64_t frames = -1;
    std::string formatTag;          // as ffprobe names it, e.g. "0x0001"; empty elsewhere
    std::vector<std::uint8_t> data; // decoded samples in the file's own encoding
};

struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ProgramRun RunProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted(10000)) {
        run.err = ("cannot start " + program + ": " + process.errorString()).toLocal8Bit();
        return run;
    }
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = (program + " did not finish").toLocal8Bit();
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err += process.readAllStandardError();
    return run;
}

inline bool Succeeded(const ProgramRun& run, ReaderView& view) {
    if (run.finished && run.exitCode == 0) {
        return true;
    }
    view.error = run.err.trimmed().toStdString();
    return false;
}

inline std::vector<std::uint8_t> Bytes(const QByteArray& bytes) {
    return {bytes.begin(), bytes.end()};
}

// `withData` false reads the format only, for files too large to decode.
inline ReaderView ReadWithPythonWave(const QString& path, bool withData = true) {
    static const QString script =
        QStringLiteral("import sys, wave\n"
                       "with wave.open(sys.argv[1], 'rb') as w:\n"
                       "    n = w.getnframes()\n"
                       "    sys.stdout.write(f'{w.getnchannels()} {w.getsampwidth() * 8} "
                       "{w.getframerate()} {n}\\n')\n"
                       "    sys.stdout.flush()\n"
                       "    if sys.argv[2] == '1':\n"
                       "        sys.stdout.buffer.write(w.readframes(n))\n");
    ReaderView view;
    const ProgramRun run = RunProgram(kSystemPython, {"-c", script, path, withData ? "1" : "0"});
    if (!Succeeded(run, view)) {
        return view;
    }
    const qsizetype end = run.out.indexOf('\n');
    const QList<QByteArray> fields = run.out.left(end).split(' ');
    if (end < 0 || fields.size() != 4) {
        view.error = "unexpected output: " + run.out.left(200).toStdString();
        return view;
    }
    view.opened = true;
    view.channels = fields[0].toInt();
    view.bits = fields[1].toInt();
    view.rate = fields[2].toInt();
    view.frames = fields[3].toLongLong();
    view.data = Bytes(run.out.mid(end + 1));
    return view;
}

inline ReaderView ReadWithSox(const QString& path, bool withData = true) {
    ReaderView view;
    // soxi answers one property per call.
    const auto soxi = [&](const char* option, QByteArray& answer) {
        const ProgramRun run = RunProgram(QStringLiteral("soxi"), {option, path});
        answer = run.out.trimmed();
        return Succeeded(run, view);
    };
    QByteArray channels, rate, bits, samples, encoding;
    if (!soxi("-c", channels) || !soxi("-r", rate) || !soxi("-b", bits) || !soxi("-s", samples) ||
        !soxi("-e", encoding)) {
        return view;
    }
    view.opened = true;
    view.channels = channels.toInt();
    view.rate = rate.toInt();
    view.bits = bits.toInt();
    view.frames = samples.toLongLong();
    const QByteArray expectedEncoding =
        view.bits == 8 ? "Unsigned Integer PCM" : "Signed Integer PCM";
    if (encoding != expectedEncoding) {
        view.error = "encoding " + encoding.toStdString();
        view.opened = false;
        return view;
    }
    if (withData) {
        const ProgramRun run = RunProgram(QStringLiteral("sox"), {"-V1", path, "-t", "raw", "-"});
        if (!Succeeded(run, view)) {
            view.opened = false;
            return view;
        }
        view.data = Bytes(run.out);
    }
    return view;
}

inline ReaderView ReadWithFfmpeg(const QString& path, bool withData = true) {
    ReaderView view;
    const ProgramRun probe =
        RunProgram(QStringLiteral("ffprobe"),
                   {"-v", "error", "-select_streams", "a:0", "-show_entries",
                    "stream=codec_name,codec_tag,channels,sample_rate,bits_per_sample,duration_ts",
                    "-of", "default=noprint_wrappers=1", path});
    if (!Succeeded(probe, view)) {
        return view;
    }
    QString codec;
    for (const QByteArray& line : probe.out.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == "codec_name") {
            codec = QString::fromLatin1(value);
        } else if (key == "codec_tag") {
            view.formatTag = value.toStdString();
        } else if (key == "channels") {
            view.channels = value.toInt();
        } else if (key == "sample_rate") {
            view.rate = value.toInt();
        } else if (key == "bits_per_sample") {
            view.bits = value.toInt();
        } else if (key == "duration_ts") {
            view.frames = value.toLongLong();
        }
    }
    if (codec != "pcm_u8" && codec != "pcm_s16le" && codec != "pcm_s24le") {
        view.error = "codec " + codec.toStdString();
        return view;
    }
    view.opened = true;
    if (withData) {
        const ProgramRun run =
            RunProgram(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:a:0",
                                                  "-c:a", "copy", "-f", codec.mid(4), "-"});
        if (!Succeeded(run, view)) {
            view.opened = false;
            return view;
        }
        view.data = Bytes(run.out);
    }
    return view;
}

// The tags ffprobe reads from a file, by its names (artist, album, date,
// genre, title).
inline std::map<std::string, std::string> FfprobeTags(const QString& path) {
    const ProgramRun run = RunProgram("ffprobe", {"-v", "error", "-show_entries", "format_tags",
                                                  "-of", "default=noprint_wrappers=1", path});
    std::map<std::string, std::string> tags;
    if (run.exitCode != 0) {
        tags["error"] = run.err.toStdString();
    }
    for (const QByteArray& line : run.out.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (line.startsWith("TAG:") && eq > 0) {
            tags[line.mid(4, eq - 4).toLower().toStdString()] = line.mid(eq + 1).toStdString();
        }
    }
    return tags;
}

struct NamedReader {
    const char* name;
    ReaderView (*read)(const QString& path, bool withData);
};

inline const std::vector<NamedReader>& OutsideReaders() {
    static const std::vector<NamedReader> readers{
        {"python wave", &ReadWithPythonWave}, {"sox", &ReadWithSox}, {"ffmpeg", &ReadWithFfmpeg}};
    return readers;
}

} // namespace kavoth::test
