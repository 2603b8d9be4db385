/*
 * Pushes a known sound through a small ring and compares what comes out byte for byte, first on
 * one thread with uneven write and read sizes, then with a producer and a consumer thread running
 * at once.
 */
#include "WavFile.h"

#include "audio/ByteRing.h"

#include <gtest/gtest.h>

#include <thread>

using kavoth::audio::ByteRing;
using namespace kavoth::audio::test;

namespace {

TEST(ByteRing, KeepsOrderAcrossTheWrapAndTakesOnlyWhatFits) {
    ByteRing ring;
    ring.allocate(100);
    ASSERT_EQ(ring.capacity(), 128u);
    const auto input = testSound(1000);
    std::vector<std::uint8_t> output;
    std::size_t in = 0;
    // Odd write and read sizes walk the ends round the ring many times.
    const std::size_t writes[] = {37, 91, 128, 5};
    const std::size_t reads[] = {50, 13, 77};
    for (int step = 0; in < input.size() || ring.available() > 0; ++step) {
        const std::size_t want = std::min(writes[step % 4], input.size() - in);
        // Taken before the write, which uses the room up. At step 2 the ring holds 78 bytes, so
        // only 50 of the 128 offered go in.
        const std::size_t room = ring.freeSpace();
        const std::size_t took = ring.write(input.data() + in, want);
        EXPECT_EQ(took, std::min(want, room));
        in += took;
        // Clipped to what is there, since a read must then succeed in full.
        const std::size_t n = std::min(reads[step % 3], ring.available());
        std::vector<std::uint8_t> chunk(n);
        ASSERT_TRUE(ring.read(chunk.data(), n));
        output.insert(output.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(output, input);

    std::uint8_t byte = 0;
    EXPECT_FALSE(ring.read(&byte, 1)) << "an empty ring gave a byte";
}

TEST(ByteRing, OneProducerThreadAndOneConsumerThreadAgree) {
    ByteRing ring;
    ring.allocate(4096);
    const auto input = testSound(4 << 20, 9);
    std::thread producer([&] {
        std::size_t in = 0;
        while (in < input.size()) {
            in += ring.write(input.data() + in, std::min<std::size_t>(1500, input.size() - in));
        }
    });
    std::vector<std::uint8_t> output(input.size());
    std::size_t out = 0;
    while (out < output.size()) {
        // May be 0 while the producer lags; a read of no bytes must still succeed, and the loop
        // tries again.
        const std::size_t n = std::min<std::size_t>(ring.available(), output.size() - out);
        ASSERT_TRUE(ring.read(output.data() + out, n));
        out += n;
    }
    producer.join();
    EXPECT_EQ(output, input);
}

} // namespace
