#pragma once

#include <cstdint>

namespace kavoth::engine {

// A run of bytes owned by someone else.
struct ByteSpan {
    const std::uint8_t* data = nullptr;
    int bytes = 0;
};

} // namespace kavoth::engine
