#pragma once
// A main window recording from the scripted device: buffers whose samples
// count up, fed one by one and taken by the window.

#include "MainWindowFixture.h"
#include "support/TestWav.h"

#include <QTest>

#include <cstdint>
#include <vector>

namespace kavoth::test {

constexpr int kBuffer = 8096;

// A buffer whose samples count up from `first`, so every byte is traceable.
inline std::vector<std::uint8_t> Counting(int first, int bytes = kBuffer) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes / 2; ++i) {
        const auto v = static_cast<std::int16_t>(first + i);
        data[2 * i] = static_cast<std::uint8_t>(v & 0xff);
        data[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
    }
    return data;
}

inline std::vector<std::int16_t> ReadSamples(const QString& path) {
    return ReadWav(path).samples;
}

} // namespace kavoth::test

class RecordingWindowTest : public MainWindowTest {
protected:
    // Feeds buffers and lets the window take them.
    void Feed(int buffers, int firstSample = 0) {
        const std::int64_t before = window->Controller().Recorder().recordedTimeMs();
        for (int i = 0; i < buffers; ++i) {
            ASSERT_TRUE(
                sound.feed(kavoth::test::Counting(firstSample + i * kavoth::test::kBuffer / 2)));
        }
        const std::int64_t expected = before + buffers * 2024 * 1000LL / 44100;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->Controller().Recorder().recordedTimeMs() >= expected; }, 5000));
    }
};
