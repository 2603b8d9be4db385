#pragma once
// One store file on disk and the only code that touches it. Loading reads the
// whole file once. An update is a locked read-modify-write: an exclusive flock
// on "<file>.lock" beside it, the file read again, the change applied, the
// result written to a temporary file in the same folder, flushed to disk and
// renamed over the old file, and the folder flushed; so concurrent writers in
// several processes never lose each other's values and a crash leaves either
// the old or the new file. A file that cannot be read or parsed is renamed
// aside to "<file>.corrupt-<time>" before the first update replaces it, never
// overwritten. Temporary files left by a writer that died are removed by the
// next update. Called on the UI thread; blocks while another process holds
// the lock.

#include "settings/RegStore.h"

#include <QString>

#include <functional>

namespace kavoth::settings {

class RegFile {
public:
    explicit RegFile(QString path);

    // $XDG_CONFIG_HOME/kavoth/user.reg, ~/.config when the variable is unset
    // or not absolute; read from the environment on every call.
    static QString userPath();
    // kavoth/machine.reg in the first folder of $XDG_CONFIG_DIRS (default
    // /etc/xdg) that has one. When none has one, a reader gets an empty path
    // and a writer the first folder's file.
    static QString machinePath(bool forWrite);

    enum class State { Missing, Ok, Bad };
    struct Loaded {
        State state = State::Missing;
        RegStore store; // empty unless Ok
    };
    Loaded load() const;

    // False when the change could not be saved; the file is then as before.
    bool update(const std::function<void(RegStore&)>& change) const;

private:
    QString path_;
};

} // namespace kavoth::settings
