// Any bytes either fail to parse or give a store whose written form reads back
// to the same store; lookups and a change on it must hold up too. The bytes
// then also name keys and values of any text, which must read back from the
// written file next to what the file held.
#include "settings/RegStore.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

using kavoth::settings::RegData;
using kavoth::settings::RegStore;

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

QString anyText(FuzzedDataProvider& input) {
    const std::string bytes = input.ConsumeRandomLengthString(40);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

RegData anyData(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return RegData::dword(input.ConsumeIntegral<std::uint32_t>());
    case 1: {
        const std::string bytes = input.ConsumeRandomLengthString(100);
        return RegData::binary(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    default:
        return RegData::string(anyText(input));
    }
}

// Key and value names match without regard to case, so the last value written
// under a folded name is the one to read back.
using Written = std::map<std::pair<QStringList, QString>, std::pair<QStringList, RegData>>;

void writeAnyKeysAndValues(RegStore& store, FuzzedDataProvider& input, Written& written) {
    const int count = input.ConsumeIntegralInRange(1, 8);
    for (int n = 0; n < count && input.remaining_bytes() > 0; ++n) {
        // Callers never pass an empty key name: such a path names no key.
        QStringList keyPath = {"HKEY_CURRENT_USER"};
        const int depth = input.ConsumeIntegralInRange(1, 3);
        for (int d = 0; d < depth; ++d) {
            QString part = anyText(input).remove(QLatin1Char('\\'));
            keyPath.append(part.isEmpty() ? QStringLiteral("k") : part);
        }
        const QString name = anyText(input);
        const RegData data = anyData(input);
        store.set(keyPath, name, data);

        QStringList folded;
        for (const QString& part : keyPath) {
            folded.append(part.toCaseFolded());
        }
        written[{folded, name.toCaseFolded()}] = {keyPath, data};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    auto store = RegStore::parse(bytes);
    if (store) {
        const QByteArray once = store->serialise();
        auto again = RegStore::parse(once);
        check(again && again->serialise() == once);
        const QStringList key = {"HKEY_CURRENT_USER", "Software", "Kavoth"};
        if (const RegData* value = again->find(key, "Volume")) {
            (void)value->asString();
            (void)value->asDword();
            (void)value->asBinary();
        }
        again->set(key, "Volume", RegData::binary(bytes.left(40)));
        const QByteArray changed = again->serialise();
        auto reread = RegStore::parse(changed);
        check(reread && reread->find(key, "volume") &&
              reread->find(key, "volume")->asBinary() == bytes.left(40));
    }

    FuzzedDataProvider input(data, size);
    RegStore written = store ? *store : RegStore();
    Written expected;
    writeAnyKeysAndValues(written, input, expected);
    const QByteArray file = written.serialise();
    const auto read = RegStore::parse(file);
    check(read.has_value());
    check(read->serialise() == file);
    for (const auto& [folded, value] : expected) {
        const RegData* found = read->find(value.first, folded.second);
        check(found && *found == value.second);
    }
    // A value the file held before and no new write replaced is still there.
    const QStringList key = {"HKEY_CURRENT_USER", "Software", "Kavoth"};
    const QStringList foldedKey = {"hkey_current_user", "software", "kavoth"};
    if (const RegData* old = store ? store->find(key, "Volume") : nullptr;
        old && !expected.contains({foldedKey, "volume"})) {
        const RegData* kept = read->find(key, "Volume");
        check(kept && *kept == *old);
    }
    return 0;
}
