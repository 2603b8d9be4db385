#pragma once
// A track writer thread writing into a temporary folder, with the failures
// it reports kept for the test.
#include "audio/TrackWriterThread.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kavoth::audio::test {

class WriterFixture : public ::testing::Test {
protected:
    std::string path(const char* name) const {
        return QFile::encodeName(dir.filePath(name)).toStdString();
    }

    void write(const std::vector<std::uint8_t>& bytes) {
        auto buffer = writer.takeBuffer(bytes.size());
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        writer.write(std::move(buffer), bytes.size());
    }

    QTemporaryDir dir;
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    TrackWriterThread writer{[this](std::uint64_t, const std::string& message) {
        std::lock_guard lock(failuresMutex);
        failures.push_back(message);
    }};
};

} // namespace kavoth::audio::test
