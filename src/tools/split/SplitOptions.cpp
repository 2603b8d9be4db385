/*
 * Turns the command line into a SplitConfig that starts from the stored recorder settings and is
 * overridden option by option. One pass over the arguments writes values straight into the config
 * and notes on the side which options were used. Rules that involve several options mostly wait
 * until that pass is over, so they hold in whatever order the options were typed. The cue sheet
 * and track count modes then reject options that contradict them before they overwrite stored
 * settings that would, and Allow Mute is settled from the modes that result. The first problem
 * found ends parsing and comes back as a status with a message. The help text is filled from the
 * same stored settings, so it shows the values a run without options would start from.
 */
#include "SplitOptions.h"

#include "engine/RecordingCounters.h"

#include <limits>
#include <optional>

namespace kavoth::split {

namespace {

// Limits for --buffer-size: 4 to 1048576 bytes. Parse checks just this range; whether the size is
// a whole number of frames depends on the input's format, which is not known here because parsing
// never opens the input.
constexpr int kMinBufferBytes = 4;
constexpr int kMaxBufferBytes = 1 << 20;
// Shared by the --tracks range check and the help text, so the two cannot drift apart.
constexpr int kMaxTracks = 9999;

// One row of the table of whole-number options. The target pointer does double duty: it says where
// the value goes, and Parse compares it to tell which option a row stands for, so two rows must
// not share a target.
struct IntOption {
    const char* name;
    Range range;
    int* target;
};

// Reads through a 64-bit type first, so a number too large for int is refused instead of wrapped:
// 2147483648 parses as a long long, fails the limit and gives nullopt. Empty text and text that is
// not a number give nullopt too.
std::optional<int> ReadInt(const QString& text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// Auto Start and Auto Track exclude each other, as the check boxes do. Allow
// Mute only works while neither is on; it is settled once every option is
// read, so that the options' order does not matter for it.
void SetAutoMode(engine::SplitSettings& split, void (settings::SplitSwitches::*set)(bool),
                 bool on) {
    // The exclusion rule lives in SplitSwitches, so both flags are loaded into one, the chosen
    // setter is called on it, and both are read back. Copying back only the flag that was set
    // would lose the change to the other.
    settings::SplitSwitches switches;
    switches.autoTrack = split.autoTrack;
    switches.autoStart = split.autoStart;
    (switches.*set)(on);
    split.autoTrack = switches.autoTrack;
    split.autoStart = switches.autoStart;
}

} // namespace

// The arguments must not include the program name: the loop starts at index 0 and would take it
// for the input file. The config is complete only when the status is Run; on Error, Help or
// Version it may hold half of the options.
ParseResult SplitOptions::Parse(const QStringList& args, const StoredSettings& stored) {
    ParseResult result;
    SplitConfig& config = result.config;
    config.split = stored.split;
    config.preRollMs = stored.preRollMs;
    // Counted on as the recorder counts, so that both name the next track alike.
    config.firstTrack = engine::NextTrackCounter(stored.trackCount);

    // Returns a copy of the result, so each error can leave Parse in a single return statement.
    const auto fail = [&result](const QString& message) {
        result.status = ParseStatus::Error;
        result.error = message;
        return result;
    };

    // Table targets are int pointers, so --first is read into this local and reaches
    // config.firstTrack at the very end, and only if it was given.
    int first = config.firstTrack;
    bool firstGiven = false;
    // These four record what the command line asked for, apart from what the stored settings hold.
    // A combination typed by the user is an error, while the same combination coming from the
    // settings is quietly adjusted. They also keep a request for both auto modes visible after
    // SetAutoMode has let one replace the other.
    bool autoStartOn = false;
    bool autoTrackOn = false;
    bool allowMuteOn = false;
    bool quietCutOn = false;
    bool outputGiven = false;
    bool inputGiven = false;
    // Options that change the samples or cut by other rules, which a split
    // into a given number of tracks does not take, nor one kept whole with
    // its cue sheet.
    QStringList notWithTracks;
    // Every option of the split rules: cutting by a sheet takes none.
    QStringList rules;
    QString outputOption; // the option that named an output a cue sheet replaces

    // The pointers lead into result.config and the local above, so the table is valid only inside
    // this call. A new row also has to be sorted into the rules and notWithTracks lists where the
    // value is stored.
    const IntOption intOptions[] = {
        {"--noise-gate", stored.ranges.noiseGate, &config.split.noiseGate},
        {"--time-gate", stored.ranges.timeGate, &config.split.timeGate},
        {"--min-sec", stored.ranges.minSec, &config.split.minSec},
        {"--max-min", stored.ranges.maxMin, &config.split.maxMin},
        {"--volume", stored.ranges.volume, &config.split.volume},
        {"--year", Range{0, 65535}, &config.year},
        {"--buffer-size", Range{kMinBufferBytes, kMaxBufferBytes}, &config.bufferBytes},
        {"--first", Range{0, std::numeric_limits<int>::max()}, &first},
        {"--tracks", Range{2, kMaxTracks}, &config.tracks},
        {"--pre-roll", settings::SplitSettingsStore::kPreRollMs, &config.preRollMs},
        {"--quiet-cut", settings::SplitSettingsStore::kQuietCutLeadSec,
         &config.split.quietCutLeadSec},
    };

    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        std::optional<QString> inlineValue;
        // Splits at the first equals sign, so --name=a=b gives the value a=b. Only long options
        // are split; -o=dir stays whole and ends up as an unknown option.
        if (arg.startsWith("--") && arg.contains('=')) {
            const qsizetype eq = arg.indexOf('=');
            inlineValue = arg.mid(eq + 1);
            arg = arg.left(eq);
        }
        // Fetches the option's value, inline or from the next argument.
        const auto value = [&](QString& out) {
            // An inline value counts even when it is empty, which is why an optional is tested and
            // not the text: --name= sets an empty name and does not swallow the next argument.
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                return false;
            }
            // Advances the outer loop's index, so the value is not parsed again as an option. It
            // is taken as it stands, even with a leading dash, which lets --volume -5 reach the
            // range check and be reported there.
            out = args[++i];
            return true;
        };
        // An option that takes no value does not match when one is attached, so --overwrite=1
        // falls through to the unknown option error.
        const auto flag = [&](const char* name) {
            return arg == QLatin1String(name) && !inlineValue;
        };

        // Returns at once, so arguments after it are not looked at, while an error before it has
        // already been reported.
        if (arg == "-h" || arg == "--help") {
            result.status = ParseStatus::Help;
            return result;
        }
        if (arg == "--version") {
            result.status = ParseStatus::Version;
            return result;
        }
        if (flag("--overwrite")) {
            config.overwrite = true;
            continue;
        }
        if (flag("-q") || flag("--quiet")) {
            config.quiet = true;
            continue;
        }
        // Checked here and again under --from-cue, because either of the two may come first.
        if (flag("--cue")) {
            if (config.cue == CueMode::Cut) {
                return fail("--cue and --from-cue exclude each other");
            }
            config.cue = CueMode::Write;
            continue;
        }
        if (arg == "--from-cue") {
            // The call to value must come first: it fills cueSheet, which the second test then
            // looks at. A missing and an empty sheet name get the same message.
            if (!value(config.cueSheet) || config.cueSheet.isEmpty()) {
                return fail("option --from-cue needs a cue sheet");
            }
            if (config.cue == CueMode::Write) {
                return fail("--cue and --from-cue exclude each other");
            }
            config.cue = CueMode::Cut;
            continue;
        }
        if (flag("--no-playlist")) {
            config.writePlaylist = false;
            continue;
        }
        // This test and the next one only take notes and do not continue; the same argument goes
        // on to the handlers below, which apply it.
        if (flag("--auto-start") || flag("--allow-max") || flag("--allow-mute")) {
            notWithTracks << arg;
        }
        // The switching-off forms are listed as well, since cutting by a sheet leaves no rule to
        // switch either way. For --tracks and --cue they are harmless, so the list above leaves
        // them out.
        if (flag("--auto-start") || flag("--no-auto-start") || flag("--auto-track") ||
            flag("--no-auto-track") || flag("--allow-max") || flag("--no-allow-max") ||
            flag("--allow-mute") || flag("--no-allow-mute") || flag("--no-quiet-cut")) {
            rules << arg;
        }
        if (flag("--auto-start") || flag("--no-auto-start")) {
            autoStartOn = arg == "--auto-start";
            SetAutoMode(config.split, &settings::SplitSwitches::SetAutoStart, autoStartOn);
            continue;
        }
        if (flag("--auto-track") || flag("--no-auto-track")) {
            autoTrackOn = arg == "--auto-track";
            SetAutoMode(config.split, &settings::SplitSwitches::SetAutoTrack, autoTrackOn);
            continue;
        }
        if (flag("--allow-max") || flag("--no-allow-max")) {
            config.split.allowMaxRec = arg == "--allow-max";
            continue;
        }
        if (flag("--no-quiet-cut")) {
            config.split.quietCut = false;
            // Takes back an earlier --quiet-cut, so that --quiet-cut 5 --no-quiet-cut is not
            // refused later for lack of Allow Max.
            quietCutOn = false;
            continue;
        }
        if (flag("--allow-mute") || flag("--no-allow-mute")) {
            allowMuteOn = arg == "--allow-mute";
            config.split.allowMute = allowMuteOn;
            continue;
        }

        if (arg == "--format") {
            QString text;
            if (!value(text)) {
                return fail(QString("option %1 needs a value").arg(arg));
            }
            // The match is exact and case-sensitive: FLAC in capitals is refused.
            if (text == "wav") {
                config.format = audio::TrackFileType::Wav;
            } else if (text == "flac") {
                config.format = audio::TrackFileType::Flac;
            } else {
                return fail(QString("--format must be wav or flac, not '%1'").arg(text));
            }
            continue;
        }

        // Text options only choose a target here, so that fetching the value and reporting a
        // missing one is written once. Empty text is accepted at this point; for the output folder
        // it is refused after the loop.
        QString* textTarget = nullptr;
        if (arg == "-o" || arg == "--output") {
            textTarget = &config.outputDir;
            outputGiven = true;
            outputOption = arg;
        } else if (arg == "--playlist") {
            textTarget = &config.playlist;
            outputOption = arg;
        } else if (arg == "--name") {
            textTarget = &config.name;
        } else if (arg == "--artist") {
            textTarget = &config.artist;
        } else if (arg == "--album") {
            textTarget = &config.album;
        } else if (arg == "--genre") {
            textTarget = &config.genre;
        }
        if (textTarget) {
            if (!value(*textTarget)) {
                return fail(QString("option %1 needs a value").arg(arg));
            }
            continue;
        }

        // The break below leaves only the inner loop, so this flag is needed to move on to the
        // next argument instead of falling into the input file handling.
        bool matched = false;
        for (const IntOption& option : intOptions) {
            if (arg != QLatin1String(option.name)) {
                continue;
            }
            matched = true;
            QString text;
            if (!value(text)) {
                return fail(QString("option %1 needs a value").arg(arg));
            }
            const std::optional<int> number = ReadInt(text);
            // Text that is no number, a number beyond int and one outside the option's range all
            // get the same message, and the target keeps its old value.
            if (!number || !option.range.contains(*number)) {
                return fail(QString("%1 must be a whole number from %2 to %3, not '%4'")
                                .arg(arg)
                                .arg(option.range.min)
                                .arg(option.range.max)
                                .arg(text));
            }
            *option.target = *number;
            // The year and the first counter affect naming and tags, not where cuts fall, so they
            // may go with --from-cue. The other numeric options, --tracks and --buffer-size among
            // them, may not.
            if (option.target != &config.year && option.target != &first) {
                rules << arg;
            }
            // A gain of 100 percent leaves the samples as they are, so --volume 100 is no conflict
            // with --tracks or --cue, while --volume 90 is. A pre-roll of 0 is let through below
            // for the same reason.
            if (option.target == &config.split.volume && *number != 100) {
                notWithTracks << arg;
            }
            if (option.target == &first) {
                firstGiven = true;
            }
            // Keeps a size the user typed distinguishable from the default, even when the two
            // numbers are equal.
            if (option.target == &config.bufferBytes) {
                config.bufferBytesGiven = true;
            }
            // The lead time given switches the quiet cut on.
            if (option.target == &config.split.quietCutLeadSec) {
                config.split.quietCut = true;
                quietCutOn = true;
                notWithTracks << arg;
            }
            if (option.target == &config.preRollMs && *number != 0) {
                notWithTracks << arg;
            }
            break;
        }
        if (matched) {
            continue;
        }

        // A lone dash is not an option and is taken as the input name. The message quotes args[i]
        // and not arg, so an attached =value is shown as it was typed.
        if (arg.startsWith('-') && arg != "-") {
            return fail(QString("unknown option '%1'").arg(args[i]));
        }
        if (inputGiven) {
            return fail(QString("only one input file can be split at a time, '%1' is one too many")
                            .arg(arg));
        }
        config.input = arg;
        inputGiven = true;
    }

    // With --from-cue the input may be left out, because the sheet names the file.
    if (!inputGiven && config.cue != CueMode::Cut) {
        return fail("no input file given");
    }
    // Only options from the command line are in this list, so stored rules do not stop a cut by
    // sheet. The first one typed is named in the message.
    if (config.cue == CueMode::Cut && !rules.isEmpty()) {
        return fail(QString("--from-cue cuts where the sheet says and cannot be combined "
                            "with %1")
                        .arg(rules.first()));
    }
    // The conflicts must be tested before the settings are overwritten: typed options are refused,
    // whereas stored values that do not fit are replaced without a word.
    if (config.cue == CueMode::Write) {
        if (!outputOption.isEmpty()) {
            return fail(QString("--cue writes the sheet beside the input and no tracks; %1 "
                                "does not apply")
                            .arg(outputOption));
        }
        if (!notWithTracks.isEmpty()) {
            return fail(QString("--cue marks tracks of the input as it is and cannot be "
                                "combined with %1")
                            .arg(notWithTracks.first()));
        }
        // A sheet can only mark where the tracks start in the file as it
        // is: nothing is dropped, muted or scaled. The pauses Auto Start
        // would drop are where Auto Track cuts.
        if (config.split.autoStart) {
            config.split.autoStart = false;
            config.split.autoTrack = true;
        }
        config.split.allowMute = false;
        config.split.volume = 100;
        config.preRollMs = 0;
    }
    // The option's range starts at 2, so a value above zero means it was given. Unlike the cue
    // block, this one also clears Allow Max and the quiet cut, since cuts at a maximum length
    // would upset the requested number of tracks. Both blocks run when --cue and --tracks are
    // combined.
    if (config.tracks > 0) {
        if (!notWithTracks.isEmpty()) {
            return fail(QString("--tracks copies the input as it is and cannot be combined "
                                "with %1")
                            .arg(notWithTracks.first()));
        }
        // The pauses are found by Auto Track's rules; nothing else applies.
        config.split.autoStart = false;
        config.split.autoTrack = true;
        config.split.allowMaxRec = false;
        config.split.allowMute = false;
        config.split.volume = 100;
        config.split.quietCut = false;
        config.preRollMs = 0;
    }
    // Allow Max may come from the settings or from an option on either side of --quiet-cut, so
    // this has to wait for the end of the loop. A stored quiet cut without Allow Max is no error.
    if (quietCutOn && !config.split.allowMaxRec) {
        return fail("--quiet-cut works only with Allow Max (--allow-max)");
    }
    // Looks at the last form typed of each option: --auto-start --no-auto-start --auto-track
    // passes, while --auto-start --auto-track fails.
    if (autoStartOn && autoTrackOn) {
        return fail("--auto-start and --auto-track exclude each other");
    }
    // Must follow the cue and track count blocks, which may still change both auto modes. A typed
    // --allow-mute that cannot work is an error; a stored one is just switched off by the line
    // further down.
    config.split.allowMuteEnabled = !config.split.autoStart && !config.split.autoTrack;
    if (allowMuteOn && !config.split.allowMuteEnabled) {
        return fail("--allow-mute works only while both Auto Start and Auto Track are off");
    }
    config.split.allowMute = config.split.allowMute && config.split.allowMuteEnabled;
    // The name becomes the start of each track's file name, and a slash would turn that into a
    // path leading out of the output folder.
    if (config.name.contains('/')) {
        return fail(QString("--name must be a file name without '/', not '%1'").arg(config.name));
    }
    // Tells an empty folder that was typed, as in --output=, from no option at all. Only the
    // latter falls back to the current folder.
    if (outputGiven && config.outputDir.isEmpty()) {
        return fail("--output needs a folder");
    }
    if (config.outputDir.isEmpty()) {
        config.outputDir = ".";
    }
    if (firstGiven) {
        config.firstTrack = first;
    }
    result.status = ParseStatus::Run;
    return result;
}

// Shows the stored settings, not options typed beside --help. Ranges and current values are filled
// in, but the year range, the default buffer size and the exit statuses are plain text and must be
// edited by hand when the code changes.
QString SplitOptions::HelpText(const StoredSettings& stored) {
    const SplitRanges& r = stored.ranges;
    const engine::SplitSettings& s = stored.split;
    const auto onOff = [](bool on) { return on ? QString("on") : QString("off"); };
    // Each arg call fills the lowest-numbered marker left, so the calls must follow the numbers
    // and not the places in the text: %21 is the track limit, and %22 to %24, which appear earlier
    // in the text, are filled after it. The call with four texts fills %2 to %5 in one go. A new
    // value is easiest to add as the next free number with its call at the end.
    return QString("Usage: kavoth-split [OPTION]... FILE\n"
                   "  or:  kavoth-split [OPTION]... --from-cue SHEET [FILE]\n"
                   "Split a long recording (WAV, RF64, FLAC, AIFF...; 8, 16 or 24 bit, mono or\n"
                   "stereo) into tracks with the recorder's rules, as if it were being recorded\n"
                   "now, or keep it whole with a cue sheet of its tracks and cut it by the sheet\n"
                   "later.\n"
                   "Settings come from the recorder's settings; each option overrides one.\n"
                   "\n"
                   "Output:\n"
                   "  -o, --output DIR     folder for the tracks (made if missing; default .)\n"
                   "      --name TEXT      track name before the counter (default Track)\n"
                   "      --format wav|flac  file format of the tracks (default wav; flac is\n"
                   "                       lossless and about half the size)\n"
                   "      --first N        counter of the first track (stored: next is %1)\n"
                   "      --playlist FILE  extended M3U playlist (default: FILE's base name\n"
                   "                       with .m3u in the output folder)\n"
                   "      --no-playlist    write no playlist\n"
                   "      --artist TEXT, --album TEXT, --genre TEXT, --year N (0-65535)\n"
                   "                       source data for the playlist and the tracks' tags\n"
                   "      --overwrite      replace existing tracks and playlist (or cue sheet)\n"
                   "\n"
                   "Cue sheets:\n"
                   "      --cue            write no tracks but a cue sheet of them beside FILE\n"
                   "                       (its base name with .cue): one TRACK with TITLE and\n"
                   "                       INDEX 01 per track, the source data as PERFORMER,\n"
                   "                       TITLE, REM DATE and REM GENRE. Nothing is dropped,\n"
                   "                       muted or scaled: --auto-start, --allow-mute, --volume\n"
                   "                       and --pre-roll do not apply, and a stored Auto Start\n"
                   "                       cuts as Auto Track does. The run-out is no track\n"
                   "      --from-cue SHEET cut FILE (default: the file SHEET names) at the\n"
                   "                       sheet's INDEX 01 times into tracks named and tagged\n"
                   "                       as a split names them (the sheet's titles as titles,\n"
                   "                       its source data where no option gives any); the\n"
                   "                       sheet of --cue gives back the split's very tracks.\n"
                   "                       Takes no rule options\n"
                   "\n"
                   "Rules (current value in brackets):\n"
                   "      --auto-start, --no-auto-start   drop pauses, new track after each [%2]\n"
                   "      --auto-track, --no-auto-track   new track at each pause [%3]\n"
                   "      --allow-max, --no-allow-max     cut tracks at the maximum length [%4]\n"
                   "      --allow-mute, --no-allow-mute   silence quiet buffers once a track is\n"
                   "                                      min-sec minutes long [%5]\n"
                   "      --quiet-cut SEC  with Allow Max: from SEC seconds before the maximum\n"
                   "                       length, cut the track at the first pause (%22-%23;\n"
                   "                       a lead as long as the maximum length covers the whole\n"
                   "                       track) [%24]\n"
                   "      --no-quiet-cut   cut only at the maximum length\n"
                   "      --pre-roll MS    with Auto Start: begin each track MS milliseconds\n"
                   "                       before the sound that starts it, %25-%26, 0 off [%27]\n"
                   "      --noise-gate N   level threshold, %6-%7 [%8]\n"
                   "      --time-gate N    buffers summed against the gate, %9-%10 [%11]\n"
                   "      --min-sec N      minimum track length in seconds, %12-%13 [%14]\n"
                   "      --max-min N      maximum track length in minutes, %15-%16 [%17]\n"
                   "      --volume N       gain in percent, %18-%19 [%20]\n"
                   "      --buffer-size N  bytes per analysed buffer, a whole number of frames\n"
                   "                       (default 8096, at 24 bits the whole frames in it)\n"
                   "      --tracks N       exactly N tracks (2-%21), cut at the N - 1 longest\n"
                   "                       pauses that Auto Track's rules find; the tracks\n"
                   "                       together are the input, sample for sample (no gain,\n"
                   "                       muting or maximum length). Exit status 6 and no\n"
                   "                       file written when fewer pauses are found\n"
                   "\n"
                   "  -q, --quiet          no progress bar and no summary\n"
                   "  -h, --help           show this help\n"
                   "      --version        show the version\n"
                   "\n"
                   "Exit status:\n"
                   "  0  the tracks (or the cue sheet) were written\n"
                   "  1  reading or writing failed part-way (nothing is left behind)\n"
                   "  2  bad command line (unknown option, value out of range)\n"
                   "  3  the input cannot be read or its format is not supported\n"
                   "  4  the output folder cannot be made or written to\n"
                   "  5  a track or the playlist exists and --overwrite was not given\n"
                   "  6  --tracks: fewer pauses found than the tracks need\n"
                   "  7  --from-cue: the sheet cannot be read, is malformed or does not fit\n"
                   "     FILE (the message names its line); nothing is written\n")
        .arg(engine::NextTrackCounter(stored.trackCount))
        .arg(onOff(s.autoStart), onOff(s.autoTrack), onOff(s.allowMaxRec), onOff(s.allowMute))
        .arg(r.noiseGate.min)
        .arg(r.noiseGate.max)
        .arg(s.noiseGate)
        .arg(r.timeGate.min)
        .arg(r.timeGate.max)
        .arg(s.timeGate)
        .arg(r.minSec.min)
        .arg(r.minSec.max)
        .arg(s.minSec)
        .arg(r.maxMin.min)
        .arg(r.maxMin.max)
        .arg(s.maxMin)
        .arg(r.volume.min)
        .arg(r.volume.max)
        .arg(s.volume)
        .arg(kMaxTracks)
        .arg(settings::SplitSettingsStore::kQuietCutLeadSec.min)
        .arg(settings::SplitSettingsStore::kQuietCutLeadSec.max)
        .arg(s.quietCut ? QString("%1 s").arg(s.quietCutLeadSec) : QString("off"))
        .arg(settings::SplitSettingsStore::kPreRollMs.min)
        .arg(settings::SplitSettingsStore::kPreRollMs.max)
        .arg(stored.preRollMs);
}

} // namespace kavoth::split
