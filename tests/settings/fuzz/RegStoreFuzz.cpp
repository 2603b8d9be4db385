// Any bytes either fail to parse or give a store whose written form reads back
// to the same store; lookups and a change on it must hold up too.
#include "settings/RegStore.h"

#include <cstdint>
#include <cstdlib>

using kavoth::settings::RegData;
using kavoth::settings::RegStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    auto store = RegStore::parse(bytes);
    if (!store) {
        return 0;
    }
    const QByteArray once = store->serialise();
    auto again = RegStore::parse(once);
    if (!again || again->serialise() != once) {
        std::abort();
    }
    const QStringList key = {"HKEY_CURRENT_USER", "Software", "Kavoth"};
    if (const RegData* value = again->find(key, "Volume")) {
        (void)value->asString();
        (void)value->asDword();
        (void)value->asBinary();
    }
    again->set(key, "Volume", RegData::binary(bytes.left(40)));
    const QByteArray changed = again->serialise();
    auto reread = RegStore::parse(changed);
    if (!reread || !reread->find(key, "volume") ||
        reread->find(key, "volume")->asBinary() != bytes.left(40)) {
        std::abort();
    }
    return 0;
}
