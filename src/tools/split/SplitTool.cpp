/*
 * Turns one command line into one splitting job and a printed report. Run loads the stored
 * settings, lays the arguments over them, and answers help, version and usage errors before any
 * job starts. The job then calls back into a lambda that redraws a bar on the error stream, and
 * its outcome is printed as a table of tracks with closing notes, with times shown through
 * FormatTime.
 */
#include "SplitTool.h"

#include "SplitJob.h"
#include "SplitOptions.h"

#include "cli/CommandLine.h"
#include "settings/StoredSplitSettings.h"

#include <QFileInfo>

#include <chrono>
#include <ostream>

namespace kavoth::split {

namespace {

constexpr int kBarWidth = 40;

std::ostream& operator<<(std::ostream& stream, const QString& text) {
    return stream << text.toLocal8Bit().constData();
}

} // namespace

// Multiplies before dividing to keep the hundredths, and cuts off the remainder. At 44100 Hz,
// 3307500 frames give 7500 hundredths, shown as 0:01:15.00. A rate of zero or less gives a zero
// time.
QString SplitTool::FormatTime(std::int64_t frames, int sampleRate) {
    const std::int64_t hundredths = sampleRate > 0 ? frames * 100 / sampleRate : 0;
    return QString::asprintf(
        "%lld:%02lld:%02lld.%02lld", static_cast<long long>(hundredths / 360000),
        static_cast<long long>(hundredths / 6000 % 60),
        static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
}

int SplitTool::Run(const QStringList& args, std::ostream& out, std::ostream& err, bool terminal) {
    const StoredSettings stored = settings::StoredSplitSettings::Load();
    const ParseResult parsed = SplitOptions::Parse(args, stored);
    if (parsed.status == ParseStatus::Help) {
        out << SplitOptions::HelpText(stored);
        return kExitOk;
    }
    if (parsed.status == ParseStatus::Version) {
        out << cli::CommandLine::VersionText(QStringLiteral("kavoth-split"));
        return kExitOk;
    }
    if (parsed.status == ParseStatus::Error) {
        err << cli::CommandLine::UsageError(QStringLiteral("kavoth-split"), parsed.error);
        return kExitUsage;
    }
    const SplitConfig& config = parsed.config;
    const bool showProgress = terminal && !config.quiet;

    // No percentage equals -1, so a first report of 0% is not taken for a repeat.
    int lastPercent = -1;
    auto lastDraw = std::chrono::steady_clock::time_point{};
    const auto progress = [&](std::int64_t done, std::int64_t total) {
        if (!showProgress || total <= 0) {
            return;
        }
        // The cap keeps the count of dots below from going negative, which the cast to size_t
        // would turn into a huge length.
        const int percent = static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
        const auto now = std::chrono::steady_clock::now();
        // A percentage skipped for coming too soon is not remembered, so a later report of the
        // same value can still draw it.
        if (percent == lastPercent || now - lastDraw < std::chrono::milliseconds(100)) {
            return;
        }
        lastPercent = percent;
        lastDraw = now;
        // Rounds down: 37% gives 14 hashes and 26 dots.
        const int filled = percent * kBarWidth / 100;
        err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << percent
            << "%" << std::flush;
    };

    SplitOutcome outcome;
    try {
        outcome = SplitJob(config).Run(progress);
    } catch (const SplitError& error) {
        if (showProgress) {
            // Returns to the line's start and erases it, so that the message does not run on from
            // the bar.
            err << "\r\033[K";
        }
        err << "kavoth-split: " << error.what() << "\n";
        return error.code();
    }
    if (showProgress) {
        err << "\r\033[K" << std::flush;
    }
    // Quiet drops only the summary; a failed job has already been reported above.
    if (config.quiet) {
        return kExitOk;
    }

    out << outcome.tracks.size() << (outcome.tracks.size() == 1 ? " track" : " tracks")
        << " found in " << outcome.input << " ("
        << FormatTime(outcome.inputFrames ? outcome.inputFrames : outcome.endFrame,
                      outcome.sampleRate)
        << ")\n";
    const bool sheetOnly = !outcome.sheetPath.isEmpty();
    if (!outcome.tracks.empty()) {
        out << QString("%1  %2  %3  %4\n")
                   .arg("Nb", 3)
                   .arg("Start", 11)
                   .arg("Length", 11)
                   .arg(sheetOnly ? "Title" : "File");
        int nb = 0;
        for (const TrackInfo& track : outcome.tracks) {
            // The name goes in last, so that a "%1" inside it is not filled by a later arg.
            out << QString("%1  %2  %3  %4\n")
                       .arg(QString::asprintf("%.2d", ++nb), 3)
                       .arg(FormatTime(track.startFrame, outcome.sampleRate), 11)
                       .arg(FormatTime(track.framesWritten, outcome.sampleRate), 11)
                       .arg(sheetOnly ? QFileInfo(track.fileName).completeBaseName() : track.path);
        }
    }
    if (outcome.runOutFrames > 0) {
        out << "The run-out, " << FormatTime(outcome.runOutFrames, outcome.sampleRate)
            << " of quiet after the last track, is no track.\n";
    }
    if (outcome.sourceRanOut) {
        out << "The source ran out at " << FormatTime(outcome.endFrame, outcome.sampleRate)
            << ": the last two tracks were of equal size; the rest was not split.\n";
    }
    if (sheetOnly) {
        out << "Cue sheet: " << outcome.sheetPath << "\n";
    }
    if (!outcome.playlistPath.isEmpty()) {
        out << "Playlist: " << outcome.playlistPath << "\n";
    }
    return kExitOk;
}

} // namespace kavoth::split
