// The "&Devices" command on the real sound system: PortAudio's own device
// lists, with the ALSA file devices of the real-stack tests among them.

#include "AlsaTestConfig.h"
#include "DevicesDialog.h"
#include "MainWindowFixture.h"
#include "ModalDialogPoll.h"
#include "audio/PortAudioSoundSystem.h"
#include "dialogs/TFormDevices.h"
#include "support/Control.h"

#include <QComboBox>

#include <memory>
#include <string>
#include <vector>

namespace {

using kavoth::audio::DeviceInfo;
using kavoth::audio::PortAudioSoundSystem;
using kavoth::audio::test::AlsaTestConfig;

class RealDevicesTest : public MainWindowTest {
protected:
    RealDevicesTest() {
        // Before PortAudio, hence ALSA, is first used in this process.
        AlsaTestConfig::instance();
        real = std::make_unique<PortAudioSoundSystem>();
        soundSystem = real.get();
    }

    // The number the sound system gives the device whose name begins with
    // `name`; -2 for none.
    static int Number(const std::vector<DeviceInfo>& devices, const char* name) {
        for (const DeviceInfo& device : devices) {
            if (device.id != kavoth::audio::kDefaultDevice &&
                QString::fromStdString(device.name).startsWith(name)) {
                return device.id;
            }
        }
        return -2;
    }
    static int LineNaming(const QStringList& lines, const char* name) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(name)) {
                return i;
            }
        }
        return -1;
    }

    std::unique_ptr<PortAudioSoundSystem> real;
};

// Choosing a device by the line that names it selects exactly that device,
// and the dialog opened again highlights the line of the current device.
TEST_F(RealDevicesTest, TheLineNamingAFileDeviceChoosesThatDevice) {
    const int output = Number(real->outputDevices(), AlsaTestConfig::kPlaybackDevice);
    ASSERT_GE(output, 0);
    for (const char* input : {AlsaTestConfig::kCaptureDevice, AlsaTestConfig::kSideDevice}) {
        SCOPED_TRACE(input);
        const int number = Number(real->inputDevices(), input);
        ASSERT_GE(number, 0);
        DevicesDialogLines seen;
        ASSERT_TRUE(UseDevicesDialog(*window, seen, [&](const DevicesDialogLines& lines) {
            return DevicesChoice{LineNaming(lines.recLines, input),
                                 LineNaming(lines.outLines, AlsaTestConfig::kPlaybackDevice)};
        }));
        const QString firstLine = seen.recLines.value(0);
        EXPECT_TRUE(firstLine.startsWith("Default device")) << firstLine.toStdString();
        EXPECT_EQ(window->Controller().Input().deviceId(), number);
        EXPECT_EQ(window->Controller().Recorder().deviceId(), number);
        EXPECT_TRUE(window->Controller().Input().isOpen());
        EXPECT_EQ(window->OutputDeviceId(), output);
        EXPECT_EQ(window->Controller().Player().deviceId(), output);
        EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join('|').toStdString();

        DevicesDialogLines again;
        ASSERT_TRUE(UseDevicesDialog(*window, again));
        EXPECT_TRUE(again.recCurrent.startsWith(input)) << again.recCurrent.toStdString();
        EXPECT_TRUE(again.outCurrent.startsWith(AlsaTestConfig::kPlaybackDevice))
            << again.outCurrent.toStdString();
    }

    // The choice is what the settings keep.
    window->close();
    EXPECT_EQ(kavoth::settings::RegReadInt("Software\\Kavoth", "Input", -9),
              Number(real->inputDevices(), AlsaTestConfig::kSideDevice));
    EXPECT_EQ(kavoth::settings::RegReadInt("Software\\Kavoth", "Output", -9), output);
}

} // namespace
