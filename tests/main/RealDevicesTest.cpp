// The "&Devices" command on the real sound system: PortAudio's own device
// lists, with the ALSA file devices of the real-stack tests among them.

#include "AlsaTestConfig.h"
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
    static int LineNaming(const QComboBox* list, const char* name) {
        for (int i = 0; i < list->count(); ++i) {
            if (list->itemText(i).startsWith(name)) {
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
        QString firstLine;
        ASSERT_TRUE(WithModal<TFormDevices>(
            [&](TFormDevices* dialog) {
                firstLine = Control<QComboBox>(dialog, "cbRecDevices")->itemText(0);
                Control<QComboBox>(dialog, "cbRecDevices")
                    ->setCurrentIndex(
                        LineNaming(Control<QComboBox>(dialog, "cbRecDevices"), input));
                Control<QComboBox>(dialog, "cbOutDevices")
                    ->setCurrentIndex(LineNaming(Control<QComboBox>(dialog, "cbOutDevices"),
                                                 AlsaTestConfig::kPlaybackDevice));
                dialog->OKClick();
            },
            [&] { window->miInputDeviceClick(); }));
        EXPECT_TRUE(firstLine.startsWith("Default device")) << firstLine.toStdString();
        EXPECT_EQ(window->WaveIn->deviceId(), number);
        EXPECT_EQ(window->WaveRecorder->deviceId(), number);
        EXPECT_TRUE(window->WaveIn->isOpen());
        EXPECT_EQ(window->WaveOutDeviceId, output);
        EXPECT_EQ(window->WavePlayer->deviceId(), output);
        EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join('|').toStdString();

        QString recHighlighted, outHighlighted;
        ASSERT_TRUE(WithModal<TFormDevices>(
            [&](TFormDevices* dialog) {
                recHighlighted = Control<QComboBox>(dialog, "cbRecDevices")->currentText();
                outHighlighted = Control<QComboBox>(dialog, "cbOutDevices")->currentText();
                dialog->CancelClick();
            },
            [&] { window->miInputDeviceClick(); }));
        EXPECT_TRUE(recHighlighted.startsWith(input)) << recHighlighted.toStdString();
        EXPECT_TRUE(outHighlighted.startsWith(AlsaTestConfig::kPlaybackDevice))
            << outHighlighted.toStdString();
    }

    // The choice is what the settings keep.
    window->close();
    EXPECT_EQ(kavoth::settings::RegReadInt("Software\\Kavoth", "Input", -9),
              Number(real->inputDevices(), AlsaTestConfig::kSideDevice));
    EXPECT_EQ(kavoth::settings::RegReadInt("Software\\Kavoth", "Output", -9), output);
}

} // namespace
