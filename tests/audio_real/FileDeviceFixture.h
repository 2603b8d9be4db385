#pragma once
// Tests on the ALSA file devices of AlsaTestConfig through PortAudio.

#include "AlsaTestConfig.h"

#include "audio/PortAudioSoundSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

namespace kavoth::audio::test {

class FileDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Before PortAudio, hence ALSA, is first used in this process.
        config_ = &AlsaTestConfig::instance();
        sound_ = std::make_unique<PortAudioSoundSystem>();
    }

    // The device number whose name begins with `name`, or -2 for none.
    static int deviceNumber(const std::vector<DeviceInfo>& devices, std::string_view name) {
        for (const DeviceInfo& device : devices) {
            if (device.id != kDefaultDevice && std::string_view(device.name).starts_with(name)) {
                return device.id;
            }
        }
        return -2;
    }

    const AlsaTestConfig* config_ = nullptr;
    std::unique_ptr<PortAudioSoundSystem> sound_;
};

} // namespace kavoth::audio::test
