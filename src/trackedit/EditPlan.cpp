/*
 * Carries out a set of file additions, replacements and removals so that they can be finished or
 * undone after an interruption. Each entry pairs a track with hidden names beside it: temp for new
 * content, keep for a second link to the original. MakeKeeps has to run before NameIn, and Tidy
 * after it drops the hidden names, while RollBack uses them to restore the tracks. No progress is
 * stored here: NameIn, Tidy and RollBack tell from the names that exist what is left to do, so
 * they can be run again after stopping part-way. Lines and FromLines carry the entries through the
 * journal.
 */
#include "trackedit/EditPlan.h"

#include "trackedit/FileSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

#include <atomic>
#include <set>

namespace kavoth::trackedit {

using namespace steps;

namespace {

const char* Word(EditPlan::Kind kind) {
    switch (kind) {
    case EditPlan::Kind::New:
        return "new";
    case EditPlan::Kind::Replace:
        return "replace";
    case EditPlan::Kind::Remove:
        return "remove";
    }
    return "";
}

// The start of the hidden names of `track`: ".NAME.kavoth-" beside it.
QString HiddenPrefix(const QString& track) {
    const QFileInfo info(track);
    const QString folder = info.path();
    // Kept in the track's own folder because hard links and renames do not cross file systems. A
    // folder of / already ends in a slash, so /a.wav gives /.a.wav.kavoth- without a double slash.
    return folder + (folder.endsWith('/') ? "." : "/.") + info.fileName() + ".kavoth-";
}

// A hidden name of `track` ("edit" or "keep") that nothing has yet.
QString FreeHiddenName(const QString& track, const char* what) {
    static std::atomic<unsigned> serial{0};
    for (;;) {
        // For process 4321 and serial 0, the edit name of /music/a.wav is
        // /music/.a.wav.kavoth-edit-4321-0. The serial is shared by all calls, so two names differ
        // even before either file exists.
        const QString name =
            HiddenPrefix(track) + QString("%1-%2-%3").arg(what).arg(::getpid()).arg(serial++);
        if (!Exists(name)) {
            return name;
        }
    }
}

// Whether `hidden` is a hidden name of `track` of the form this program
// gives them.
bool IsHiddenName(const QString& track, const QString& hidden, const char* what) {
    static const QRegularExpression serial("^[0-9]{1,10}-[0-9]{1,10}$");
    const QString prefix = HiddenPrefix(track) + what + "-";
    return hidden.startsWith(prefix) && serial.match(hidden.mid(prefix.size())).hasMatch();
}

bool CleanAbsolute(const QString& path) {
    return path.size() > 1 && path.startsWith('/') && !path.contains(QChar(0)) &&
           QDir::cleanPath(path) == path;
}

QByteArray Encode(const QString& path) {
    // Spaces and newlines become %20 and %0A, which lets Lines and FromLines use them as
    // separators; slashes stay readable.
    return QFile::encodeName(path).toPercentEncoding("/");
}

QString Decode(const QByteArray& text) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(text);
    const QString path = QFile::decodeName(bytes);
    if (QFile::encodeName(path) != bytes) {
        throw EditFailed(QString("'%1' is not a file name here").arg(QString::fromLatin1(text)));
    }
    return path;
}

} // namespace

// Only names are chosen here; the content has to be at the returned path before NameIn runs, which
// skips an entry without its temp as already done.
QString EditPlan::AddNew(const QString& track) {
    const QString path = QDir::cleanPath(QFileInfo(track).absoluteFilePath());
    entries_.push_back({Kind::New, path, FreeHiddenName(path, "edit"), QString()});
    return entries_.back().temp;
}

QString EditPlan::AddReplace(const QString& track) {
    const QString path = QDir::cleanPath(QFileInfo(track).absoluteFilePath());
    entries_.push_back(
        {Kind::Replace, path, FreeHiddenName(path, "edit"), FreeHiddenName(path, "keep")});
    return entries_.back().temp;
}

void EditPlan::AddRemove(const QString& track) {
    const QString path = QDir::cleanPath(QFileInfo(track).absoluteFilePath());
    entries_.push_back({Kind::Remove, path, QString(), FreeHiddenName(path, "keep")});
}

QStringList EditPlan::Folders() const {
    QStringList folders;
    for (const Entry& entry : entries_) {
        const QString folder = QFileInfo(entry.track).path();
        if (!folders.contains(folder)) {
            folders.push_back(folder);
        }
    }
    return folders;
}

QStringList EditPlan::TrackNames() const {
    QStringList names;
    for (const Entry& entry : entries_) {
        names.push_back(Name(entry.track));
    }
    return names;
}

void EditPlan::MakeKeeps() const {
    for (const Entry& entry : entries_) {
        if (entry.kind != Kind::New) {
            try {
                // A link leaves the track in place under its own name, and the original survives
                // when NameIn later renames over it or unlinks it.
                Link(entry.track, entry.keep);
            } catch (const EditFailed& error) {
                throw EditFailed(QString("cannot keep '%1' while it is replaced: %2")
                                     .arg(Name(entry.track), QString::fromStdString(error.what())));
            }
        }
    }
    for (const QString& folder : Folders()) {
        SyncFolder(folder);
    }
}

void EditPlan::NameIn() const {
    // The new names first: one that another program has taken meanwhile
    // stops the edit before any track has changed.
    for (const Entry& entry : entries_) {
        if (entry.kind != Kind::New || !Exists(entry.temp)) {
            continue; // no temporary name left: named and tidied
        }
        // Linking, unlike renaming, cannot overwrite a file that appears after the check, and it
        // leaves temp as proof that the name is the edit's own. Track and temp being one file
        // means an earlier run got this far.
        if (!Exists(entry.track)) {
            Link(entry.temp, entry.track);
        } else if (!SameFile(entry.track, entry.temp)) {
            throw EditFailed(
                QString("cannot name '%1': %2").arg(Name(entry.track), SystemError(EEXIST)));
        }
    }
    for (const Entry& entry : entries_) {
        // The rename uses up temp, so a second run passes over a replacement that is already done.
        if (entry.kind == Kind::Replace && Exists(entry.temp)) {
            Rename(entry.temp, entry.track);
        }
    }
    // A track goes only while it is still the file kept for it: a file
    // that has since taken its name is not the edit's to remove.
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::Remove && SameFile(entry.track, entry.keep)) {
            Unlink(entry.track);
        }
    }
    for (const QString& folder : Folders()) {
        SyncFolder(folder);
    }
}

// Checks that each entry is fully in place before dropping its hidden names, since after that
// RollBack has nothing to restore it from. Entries are handled one at a time, so a throw may come
// after earlier entries have lost theirs.
void EditPlan::Tidy() const {
    for (const Entry& entry : entries_) {
        switch (entry.kind) {
        case Kind::New:
            if (Exists(entry.temp)) {
                if (!SameFile(entry.track, entry.temp)) {
                    throw EditFailed(QString("'%1' was not named").arg(Name(entry.track)));
                }
                Unlink(entry.temp);
            }
            break;
        case Kind::Replace:
            if (Exists(entry.temp)) {
                throw EditFailed(QString("'%1' was not replaced").arg(Name(entry.track)));
            }
            if (Exists(entry.keep)) {
                Unlink(entry.keep);
            }
            break;
        case Kind::Remove:
            if (SameFile(entry.track, entry.keep)) {
                throw EditFailed(QString("'%1' was not removed").arg(Name(entry.track)));
            }
            if (Exists(entry.keep)) {
                Unlink(entry.keep);
            }
            break;
        }
    }
    for (const QString& folder : Folders()) {
        SyncFolder(folder);
    }
}

// Restores originals first, then removes the edit's own files; a throw in the first loop leaves
// the temps untouched. A missing keep is taken as nothing to restore.
void EditPlan::RollBack() const {
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::New || !Exists(entry.keep)) {
            continue;
        }
        // Needs its own branch: renaming one hard link onto another of the same file does nothing
        // and would leave the keep behind.
        if (SameFile(entry.track, entry.keep)) {
            Unlink(entry.keep); // the track is where it was
        } else if (entry.kind == Kind::Replace) {
            Rename(entry.keep, entry.track);
        } else if (!Exists(entry.track)) {
            Link(entry.keep, entry.track);
            Unlink(entry.keep);
        } else {
            throw EditFailed(QString("cannot put '%1' back: another file has taken its name")
                                 .arg(Name(entry.track)));
        }
    }
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::Remove || !Exists(entry.temp)) {
            continue;
        }
        // The track goes only if it is the edit's file, which temp proves. Temp is therefore
        // unlinked last, so that an interruption between the two can still be picked up.
        if (entry.kind == Kind::New && SameFile(entry.track, entry.temp)) {
            Unlink(entry.track);
        }
        Unlink(entry.temp);
    }
    for (const QString& folder : Folders()) {
        SyncFolder(folder);
    }
}

bool EditPlan::Blocked() const {
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::New && Exists(entry.temp) && Exists(entry.track) &&
            !SameFile(entry.track, entry.temp)) {
            return true;
        }
    }
    return false;
}

bool EditPlan::CanRollBack() const {
    for (const Entry& entry : entries_) {
        // A new file is undone through its temp, anything else through its keep, so once Tidy has
        // dropped one of these the whole edit can no longer be undone.
        if (!Exists(entry.kind == Kind::New ? entry.temp : entry.keep)) {
            return false;
        }
    }
    return true;
}

// Writes new TRACK TEMP, replace TRACK TEMP KEEP or remove TRACK KEEP; a name the kind does not
// use is left out, not written empty.
QByteArray EditPlan::Lines() const {
    QByteArray text;
    for (const Entry& entry : entries_) {
        text += Word(entry.kind);
        text += ' ' + Encode(entry.track);
        if (entry.kind != Kind::Remove) {
            text += ' ' + Encode(entry.temp);
        }
        if (entry.kind != Kind::New) {
            text += ' ' + Encode(entry.keep);
        }
        text += '\n';
    }
    return text;
}

EditPlan EditPlan::FromLines(const QList<QByteArray>& lines) {
    EditPlan plan;
    std::set<QString> paths;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> words = line.split(' ');
        Entry entry{};
        if (words.size() == 3 && words[0] == "new") {
            entry = {Kind::New, Decode(words[1]), Decode(words[2]), QString()};
        } else if (words.size() == 4 && words[0] == "replace") {
            entry = {Kind::Replace, Decode(words[1]), Decode(words[2]), Decode(words[3])};
        } else if (words.size() == 3 && words[0] == "remove") {
            entry = {Kind::Remove, Decode(words[1]), QString(), Decode(words[2])};
        } else {
            throw EditFailed(QString("a line reads '%1'").arg(QString::fromUtf8(line.left(80))));
        }
        // The other methods link, rename and unlink whatever is listed, so one path of the wrong
        // form stops the whole plan.
        if (!CleanAbsolute(entry.track)) {
            throw EditFailed(QString("'%1' is not a full, plain path").arg(entry.track));
        }
        if (entry.kind != Kind::Remove && !IsHiddenName(entry.track, entry.temp, "edit")) {
            throw EditFailed(
                QString("'%1' is not a temporary file of '%2'").arg(entry.temp, entry.track));
        }
        if (entry.kind != Kind::New && !IsHiddenName(entry.track, entry.keep, "keep")) {
            throw EditFailed(
                QString("'%1' is not a second name of '%2'").arg(entry.keep, entry.track));
        }
        for (const QString& path : {entry.track, entry.temp, entry.keep}) {
            // An unused temp or keep is empty and would repeat between entries, so it is left out
            // of the test. Two entries sharing a path would act on each other's files.
            if (!path.isEmpty() && !paths.insert(path).second) {
                throw EditFailed(QString("'%1' is named twice").arg(path));
            }
        }
        plan.entries_.push_back(entry);
    }
    if (plan.entries_.empty()) {
        throw EditFailed(QString("it names no file"));
    }
    return plan;
}

} // namespace kavoth::trackedit
