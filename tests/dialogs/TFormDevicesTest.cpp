// The devices dialog over scripted wave components.

#include "dialogs/TFormDevices.h"
#include "support/Control.h"

#include <QComboBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Numbers its devices by their position in `names`, from 0, with -1 for the default device.
// SetDeviceId stores what it gets unchecked, so a test can read from `id` exactly what the dialog
// set.
class FakeComponent : public TFormDevices::Component {
public:
    FakeComponent(std::vector<QString> names, int id) : names(std::move(names)), id(id) {}
    int DeviceCount() override { return static_cast<int>(names.size()); }
    QString DeviceName(int device) override {
        // Empty unless a test sets `standard`; the dialog then shows its own kDefaultDeviceName on
        // the first line.
        if (device == -1) {
            return standard;
        }
        // The name "!" plays a device whose name can't be read. A number outside the list throws
        // as well, by way of at().
        if (names.at(static_cast<std::size_t>(device)) == "!") {
            throw std::runtime_error("unreadable");
        }
        return names.at(static_cast<std::size_t>(device));
    }
    int DeviceId() override { return id; }
    void SetDeviceId(int device) override { id = device; }

    std::vector<QString> names;
    int id;
    QString standard; // the default device's name
};

QStringList Lines(const QComboBox* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) {
        lines << list->itemText(i);
    }
    return lines;
}

TEST(DevicesDialog, ListsTheDefaultDeviceFirstAndSelectsTheComponentsDevice) {
    FakeComponent input({"Line In", "!"}, 1);
    FakeComponent output({"Speakers"}, -1);
    output.standard = "Default device (Speakers)";
    TFormDevices dialog;
    dialog.FillLists(input, output);
    EXPECT_EQ(Lines(Control<QComboBox>(&dialog, "cbRecDevices")),
              QStringList({TFormDevices::kDefaultDeviceName, "Line In", ""}));
    EXPECT_EQ(Control<QComboBox>(&dialog, "cbRecDevices")->currentIndex(), 2);
    EXPECT_EQ(Lines(Control<QComboBox>(&dialog, "cbOutDevices")),
              QStringList({"Default device (Speakers)", "Speakers"}));
    EXPECT_EQ(Control<QComboBox>(&dialog, "cbOutDevices")->currentIndex(), 0);

    Control<QComboBox>(&dialog, "cbRecDevices")->setCurrentIndex(0);
    Control<QComboBox>(&dialog, "cbOutDevices")->setCurrentIndex(1);
    dialog.OKClick();
    EXPECT_EQ(input.id, -1);
    EXPECT_EQ(output.id, 0);
}

// A component without devices gets no default line either, so its list is empty.
TEST(DevicesDialog, CancelLeavesTheComponentsAndAnEmptyListGivesNoValidDevice) {
    FakeComponent input({}, 0);
    FakeComponent output({"Speakers"}, 0);
    TFormDevices dialog;
    dialog.FillLists(input, output);
    EXPECT_EQ(Control<QComboBox>(&dialog, "cbRecDevices")->count(), 0);
    // The line is changed before Cancel, so an id still at 0 shows that Cancel wrote nothing. The
    // dialog is not running modally here, and OK can follow on the same lists.
    Control<QComboBox>(&dialog, "cbOutDevices")->setCurrentIndex(0);
    dialog.CancelClick();
    EXPECT_EQ(output.id, 0);
    dialog.OKClick();
    // An empty combo box has the current index -1, and one less is -2: a number distinct from the
    // default's -1.
    EXPECT_EQ(input.id, -2);
    EXPECT_EQ(output.id, -1);
}

// Devices numbered as a sound server numbers them: each keeps its number
// while others come and go, so the numbers have holes. `next` is what the
// sound system lists once devices have changed.
class NumberedComponent : public TFormDevices::Component {
public:
    using Devices = std::vector<std::pair<int, QString>>;
    NumberedComponent(Devices devices, int id) : devices(std::move(devices)), id(id) {}
    int DeviceCount() override { return static_cast<int>(devices.size()); }
    // The numbers come in the order of the lines, without the default. The dialog needs them to
    // get from a line to a device, since a position says nothing about the number here.
    std::vector<int> DeviceIds() override {
        std::vector<int> ids;
        for (const auto& d : devices) {
            ids.push_back(d.first);
        }
        return ids;
    }
    // Finds the device by its number, not its position; a number that is not listed gives an empty
    // name. For -1 the name is made from the first device, so `devices` must not be empty then.
    QString DeviceName(int device) override {
        for (const auto& d : devices) {
            if (d.first == device) {
                return d.second;
            }
        }
        return device == -1 ? "Default device (" + devices.front().second + ")" : QString();
    }
    int DeviceId() override { return id; }
    void SetDeviceId(int device) override { id = device; }
    // Takes over `next` as it stands: a test that lets the dialog refresh has to fill it first, or
    // the component is left without devices.
    void Refresh() override { devices = next; }

    Devices devices;
    Devices next;
    int id;
};

TEST(DevicesDialog, LinesKeepTheirDeviceNumbersAndOKSetsTheChosenNumbers) {
    NumberedComponent input({{4, "USB Turntable"}, {9, "Monitor of Speakers"}}, 9);
    NumberedComponent output({{2, "Speakers"}, {7, "Headphones"}}, 11); // 11 is gone
    TFormDevices dialog;
    dialog.FillLists(input, output);
    auto* rec = Control<QComboBox>(&dialog, "cbRecDevices");
    auto* out = Control<QComboBox>(&dialog, "cbOutDevices");
    EXPECT_EQ(Lines(rec), QStringList({"Default device (USB Turntable)", "USB Turntable",
                                       "Monitor of Speakers"}));
    EXPECT_EQ(rec->currentText(), "Monitor of Speakers");
    EXPECT_EQ(out->currentIndex(), 0); // a device not listed: the default
    rec->setCurrentIndex(1);
    out->setCurrentIndex(2);
    dialog.OKClick();
    EXPECT_EQ(input.id, 4);
    EXPECT_EQ(output.id, 7);
}

// Devices plugged in and out while the modal dialog is open: the lists
// follow, each keeping the user's line unless its device went.
TEST(DevicesDialog, DevicesThatComeAndGoWhileItIsOpenKeepTheSelection) {
    NumberedComponent input({{4, "USB Turntable"}, {9, "Monitor of Speakers"}}, 4);
    NumberedComponent output({{2, "Speakers"}, {7, "Headphones"}}, 2);
    // A card plugged in ahead of the turntable; the headphones unplugged.
    input.next = {{12, "Line In"}, {4, "USB Turntable"}, {9, "Monitor of Speakers"}};
    output.next = {{2, "Speakers"}};
    TFormDevices dialog;
    QStringList recAfter;
    QString recCurrent;
    QString outCurrent;
    // Queued first because SelectDevices blocks until the dialog is closed; its modal loop runs
    // this step.
    QTimer::singleShot(0, &dialog, [&] {
        auto* rec = Control<QComboBox>(&dialog, "cbRecDevices");
        auto* out = Control<QComboBox>(&dialog, "cbOutDevices");
        // Moves off the component's own device 2 before the change, so that the line lost is one
        // the user chose and not the one first shown.
        out->setCurrentIndex(2); // the headphones
        dialog.DevicesChanged();
        recAfter = Lines(rec);
        recCurrent = rec->currentText();
        outCurrent = out->currentText();
        dialog.OKClick();
    });
    dialog.SelectDevices(input, output);
    EXPECT_EQ(recAfter, QStringList({"Default device (Line In)", "Line In", "USB Turntable",
                                     "Monitor of Speakers"}));
    EXPECT_EQ(recCurrent, "USB Turntable");
    EXPECT_EQ(outCurrent, "Default device (Speakers)");
    EXPECT_EQ(input.id, 4);
    EXPECT_EQ(output.id, -1);
}

TEST(DevicesDialog, ListsTakeTheLookButKeepTheirSize) {
    TFormDevices dialog;
    const int size = Control<QComboBox>(&dialog, "cbRecDevices")->font().pointSize();
    QFont look("Serif");
    // A size 10 points off the list's own, so that a size taken over from the look would show in
    // the comparison below.
    look.setPointSize(size + 10);
    look.setBold(true);
    dialog.ApplyLook(look, Qt::yellow, Qt::blue);
    for (const QComboBox* list : {Control<QComboBox>(&dialog, "cbRecDevices"),
                                  Control<QComboBox>(&dialog, "cbOutDevices")}) {
        EXPECT_EQ(list->font().family(), "Serif");
        EXPECT_TRUE(list->font().bold());
        EXPECT_EQ(list->font().pointSize(), size);
        // Both colours are looked for by their hex values in the style sheet; which of them is
        // text and which background is not told apart here.
        EXPECT_TRUE(list->styleSheet().contains("#ffff00"));
        EXPECT_TRUE(list->styleSheet().contains("#0000ff"));
    }
}

} // namespace
