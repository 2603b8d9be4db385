/*
 * Turns typed values into registry data and back, and finds the file and key that hold them. A
 * read goes through lookup, which normalises the names, picks the file with locate and loads it;
 * fromData then converts what was found to the default's kind. A write converts with toData first
 * and hands the result to store. For RegReadValue a missing value, one of another type and a
 * failure all end in the default, so its caller cannot tell them apart.
 */
#include "settings/KVRegistry.h"

#include "base/UiThread.h"
#include "settings/RegData.h"
#include "settings/RegFile.h"
#include "settings/RegStore.h"

#include <QtEndian>

#include <bit>
#include <cstring>
#include <optional>

namespace kavoth::settings {

namespace {

struct Location {
    QString file;
    QStringList keyPath; // the root's name, then the key's parts
};

// Only the current user's and the machine's branches have a store; the other
// roots hold nothing and take nothing.
std::optional<Location> locate(std::uint32_t root, const QString& keyPath, bool forWrite) {
    // A number outside the known roots is taken as the current user's branch, while a known root
    // without a store is refused further down.
    if (root < HKEY_CLASSES_ROOT || root > HKEY_DYN_DATA) {
        root = HKEY_CURRENT_USER;
    }
    Location location;
    if (root == HKEY_CURRENT_USER) {
        location.file = RegFile::userPath();
        location.keyPath.append(QStringLiteral("HKEY_CURRENT_USER"));
    } else if (root == HKEY_LOCAL_MACHINE) {
        location.file = RegFile::machinePath(forWrite);
        location.keyPath.append(QStringLiteral("HKEY_LOCAL_MACHINE"));
    } else {
        return std::nullopt;
    }
    if (location.file.isEmpty()) {
        return std::nullopt;
    }
    // An empty path is allowed and names the root's own key, so a value can sit directly under it.
    if (!keyPath.isEmpty()) {
        const QStringList parts = keyPath.split(QLatin1Char('\\'));
        // A key name cannot be empty, so such a path names no key.
        if (parts.contains(QString())) {
            // For example "A\\B" with a doubled backslash splits into "A", "" and "B" and is
            // refused.
            return std::nullopt;
        }
        location.keyPath += parts;
    }
    return location;
}

std::optional<RegData> lookup(std::uint32_t root, QString keyPath, QString valueName) {
    NormaliseRegPath(keyPath, valueName);
    const auto location = locate(root, keyPath, false);
    if (!location) {
        return std::nullopt;
    }
    const RegFile::Loaded loaded = RegFile(location->file).load();
    // A file in any other state reads as if the value were absent, which leads callers to their
    // default.
    if (loaded.state != RegFile::State::Ok) {
        return std::nullopt;
    }
    if (const RegData* data = loaded.store.find(location->keyPath, valueName)) {
        return *data;
    }
    return std::nullopt;
}

void store(std::uint32_t root, QString keyPath, QString valueName, const RegData& data) {
    NormaliseRegPath(keyPath, valueName);
    const auto location = locate(root, keyPath, true);
    if (!location) {
        return;
    }
    RegFile(location->file).update([&](RegStore& regStore) {
        regStore.set(location->keyPath, valueName, data);
    });
}

// Fixes the byte order on disk whatever the machine: the double 1.0 has the bits
// 0x3FF0000000000000 and is stored as 00 00 00 00 00 00 F0 3F.
QByteArray eightBytes(std::uint64_t bits) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(bits, bytes.data());
    return bytes;
}

std::optional<std::uint64_t> eightBytes(const RegData& data) {
    const auto bytes = data.asBinary();
    // The length must be exact, as shorter data would make the read below run past its end.
    if (!bytes || bytes->size() != 8) {
        return std::nullopt;
    }
    return qFromLittleEndian<std::uint64_t>(bytes->constData());
}

std::optional<RegData> toData(const RegValue& value) {
    switch (value.kind()) {
    case RegValue::Kind::Null:
    case RegValue::Kind::Int8:
    case RegValue::Kind::Int16:
    case RegValue::Kind::Int32:
        // Negative numbers keep their bit pattern: -1 is stored as 0xFFFFFFFF, and fromData's cast
        // through int32_t makes it -1 again.
        return RegData::dword(static_cast<std::uint32_t>(value.toInt()));
    case RegValue::Kind::Boolean:
        return RegData::dword(value.toBool() ? 1 : 0);
    case RegValue::Kind::Single:
    case RegValue::Kind::Double:
    case RegValue::Kind::DateTime:
        // A Single is widened to a double here, so the three kinds share one eight-byte form and
        // only the default's kind tells them apart on reading.
        return RegData::binary(eightBytes(std::bit_cast<std::uint64_t>(value.toDouble())));
    case RegValue::Kind::Currency:
        // Currency goes out as its raw 64-bit integer rather than as a double, so no digits are
        // lost to rounding.
        return RegData::binary(eightBytes(static_cast<std::uint64_t>(value.toCurrency())));
    case RegValue::Kind::String:
        return RegData::string(value.toString());
    case RegValue::Kind::Empty:
    case RegValue::Kind::Array:
        // These kinds have no stored form; the empty result makes RegWriteValue leave the file
        // alone.
        break;
    }
    return std::nullopt;
}

// The stored data in the default's kind, when its registry type fits.
std::optional<RegValue> fromData(const RegData& data, RegValue::Kind kind) {
    switch (kind) {
    case RegValue::Kind::Null:
    case RegValue::Kind::Int8:
    case RegValue::Kind::Int16:
    case RegValue::Kind::Int32:
        if (const auto dword = data.asDword()) {
            return RegValue(static_cast<int>(static_cast<std::int32_t>(*dword)));
        }
        break;
    case RegValue::Kind::Boolean:
        if (const auto dword = data.asDword()) {
            // Any non-zero number counts as true, though toData writes only 0 and 1.
            return RegValue(*dword != 0);
        }
        break;
    case RegValue::Kind::Single:
    case RegValue::Kind::Double:
        if (const auto bits = eightBytes(data)) {
            return RegValue(std::bit_cast<double>(*bits));
        }
        break;
    case RegValue::Kind::DateTime:
        if (const auto bits = eightBytes(data)) {
            return RegValue::dateTime(std::bit_cast<double>(*bits));
        }
        break;
    case RegValue::Kind::Currency:
        if (const auto bits = eightBytes(data)) {
            return RegValue::currency(static_cast<std::int64_t>(*bits));
        }
        break;
    case RegValue::Kind::String:
        if (auto text = data.asString()) {
            return RegValue(*text);
        }
        break;
    case RegValue::Kind::Empty:
    case RegValue::Kind::Array:
        break;
    }
    return std::nullopt;
}

} // namespace

// Strips at most one backslash from each end of the key path, so "\Software\App\" becomes
// "Software\App" and a lone "\" becomes the root's own key. A second one at either end stays and
// makes locate refuse the path. Backslashes inside the path are left as separators.
void NormaliseRegPath(QString& keyPath, QString& valueName) {
    const QChar backslash(QLatin1Char('\\'));
    if (keyPath.endsWith(backslash)) {
        keyPath.chop(1);
    }
    if (keyPath.startsWith(backslash)) {
        keyPath.remove(0, 1);
    }
    // The value name may lose up to two leading backslashes, but none at its end.
    for (int i = 0; i < 2; ++i) {
        if (valueName.startsWith(backslash)) {
            valueName.remove(0, 1);
        }
    }
}

// Every operation below catches everything: settings never fail a command.

bool RegValueExists(std::uint32_t root, QString keyPath, QString valueName) {
    KAVOTH_UI_THREAD();
    try {
        return lookup(root, std::move(keyPath), std::move(valueName)).has_value();
    } catch (...) {
        return false;
    }
}

RegValue RegReadValue(std::uint32_t root, QString keyPath, QString valueName,
                      const RegValue& defaultValue) {
    KAVOTH_UI_THREAD();
    try {
        const RegValue::Kind kind = defaultValue.kind();
        // Nothing stored can be converted to these kinds, so the file is not even read.
        if (kind == RegValue::Kind::Empty || kind == RegValue::Kind::Array) {
            return defaultValue;
        }
        if (const auto data = lookup(root, std::move(keyPath), std::move(valueName))) {
            if (auto value = fromData(*data, kind)) {
                return *value;
            }
        }
    } catch (...) {
    }
    return defaultValue;
}

void RegWriteValue(std::uint32_t root, QString keyPath, QString valueName, const RegValue& value) {
    KAVOTH_UI_THREAD();
    try {
        if (const auto data = toData(value)) {
            store(root, std::move(keyPath), std::move(valueName), *data);
        }
    } catch (...) {
    }
}

void RegReadBinary(std::uint32_t root, QString keyPath, QString valueName, bool& found, int size,
                   void* block) {
    KAVOTH_UI_THREAD();
    // Cleared before anything can fail, so each early return or exception reports the value as not
    // found.
    found = false;
    try {
        if (size < 0) {
            return;
        }
        const auto data = lookup(root, std::move(keyPath), std::move(valueName));
        const auto bytes = data ? data->asBinary() : std::nullopt;
        // Data larger than the block is refused whole, never cut. Shorter data is accepted and its
        // length is not reported: 4 stored bytes with size 8 leave the block's last 4 bytes as
        // they were. An empty value counts as found even with a null block.
        if (!bytes || bytes->size() > size || (!bytes->isEmpty() && !block)) {
            return;
        }
        if (!bytes->isEmpty()) {
            std::memcpy(block, bytes->constData(), static_cast<size_t>(bytes->size()));
        }
        found = true;
    } catch (...) {
    }
}

void RegWriteBinary(std::uint32_t root, QString keyPath, QString valueName, int size,
                    const void* block) {
    KAVOTH_UI_THREAD();
    try {
        // A null block is accepted with size 0 and stores an empty binary value.
        if (size < 0 || (size > 0 && !block)) {
            return;
        }
        const QByteArray bytes(static_cast<const char*>(block), size);
        store(root, std::move(keyPath), std::move(valueName), RegData::binary(bytes));
    } catch (...) {
    }
}

std::int32_t RegReadInt(const QString& keyPath, const QString& valueName, std::int32_t def) {
    // The default's kind selects the conversion, so text stored under this name gives def rather
    // than a parsed number.
    return RegReadValue(HKEY_CURRENT_USER, keyPath, valueName, RegValue(static_cast<int>(def)))
        .toInt();
}

bool RegReadBool(const QString& keyPath, const QString& valueName, bool def) {
    return RegReadValue(HKEY_CURRENT_USER, keyPath, valueName, RegValue(def)).toBool();
}

QString RegReadString(const QString& keyPath, const QString& valueName, const QString& def) {
    return RegReadValue(HKEY_CURRENT_USER, keyPath, valueName, RegValue(def)).toString();
}

} // namespace kavoth::settings
