// Writes `count` values named <prefix>0, <prefix>1, ... into the current
// user's store, one write each, so that tests can run several writers at once.
#include "settings/KVRegistry.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        kavoth::settings::RegWriteValue(kavoth::settings::HKEY_CURRENT_USER,
                                        "Software\\Kavoth\\Race", prefix + QString::number(i), i);
    }
    return 0;
}
