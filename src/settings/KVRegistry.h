#pragma once
// The program's settings registry: typed values under keys, read with a
// default and written without ever reporting an error to the caller.
//
// Storage: HKEY_CURRENT_USER lives in $XDG_CONFIG_HOME/kavoth/user.reg
// (default ~/.config), HKEY_LOCAL_MACHINE in kavoth/machine.reg of the first
// folder of $XDG_CONFIG_DIRS that has one (default /etc/xdg). The files use
// the registry's own export syntax, UTF-8. Key and value names match without
// regard to case. Every operation re-reads the file; every write is a locked,
// atomic, durable read-modify-write, so two running instances never lose each
// other's values. The other roots hold nothing: reads give their defaults and
// writes do nothing. A file that cannot be read gives defaults and is kept
// aside as "<file>.corrupt-<time>" when the next write replaces it; a write
// that cannot reach its file does nothing. UI thread only: every operation
// but NormaliseRegPath starts with KAVOTH_UI_THREAD(), and so does every
// read and write of the stores built on it (SplitSettingsStore, the
// dialogs' settings).

#include "settings/RegValue.h"

#include <QString>

#include <cstdint>

namespace kavoth::settings {

enum RootKey : std::uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
    HKEY_PERFORMANCE_DATA = 0x80000004u,
    HKEY_CURRENT_CONFIG = 0x80000005u,
    HKEY_DYN_DATA = 0x80000006u,
};

void NormaliseRegPath(QString& keyPath, QString& valueName);
bool RegValueExists(std::uint32_t root, QString keyPath, QString valueName);
RegValue RegReadValue(std::uint32_t root, QString keyPath, QString valueName,
                      const RegValue& defaultValue);
void RegWriteValue(std::uint32_t root, QString keyPath, QString valueName, const RegValue& value);
void RegReadBinary(std::uint32_t root, QString keyPath, QString valueName, bool& found, int size,
                   void* block);
void RegWriteBinary(std::uint32_t root, QString keyPath, QString valueName, int size,
                    const void* block);

// Typed shorthands for the common HKEY_CURRENT_USER reads and writes.
std::int32_t RegReadInt(const QString& keyPath, const QString& valueName, std::int32_t def);
bool RegReadBool(const QString& keyPath, const QString& valueName, bool def);
QString RegReadString(const QString& keyPath, const QString& valueName, const QString& def);

} // namespace kavoth::settings
