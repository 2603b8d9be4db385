// The devices dialog over scripted wave components.

#include "dialogs/TFormDevices.h"
#include "support/Control.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Checks the devices dialog against in-memory wave components, so no sound hardware is involved.
// FillLists reads the names and current ids of two fakes into cbRecDevices and cbOutDevices, and
// OKClick later writes the chosen ids back into the same fakes, which therefore have to outlive
// the dialog. Ids start at -1 for the default device, so a row number is the id plus one.
class FakeComponent : public TFormDevices::Component {
public:
    FakeComponent(std::vector<QString> names, int id) : names(std::move(names)), id(id) {}
    int DeviceCount() override { return static_cast<int>(names.size()); }
    QString DeviceName(int device) override {
        // This test has to come before the lookup: -1 converted to size_t is a huge index, and
        // at() would throw.
        if (device == -1) {
            return standard;
        }
        // The name "!" scripts a device that fails when asked for its name. The dialog still has
        // to give it a row, with an empty text, or rows and ids would drift apart.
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
    // Id 1 is the second device and so row 2. The input has no default name of its own, so its row
    // 0 shows kDefaultDeviceName.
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

    // Row 0 is written back as id -1 and row 1 as id 0.
    Control<QComboBox>(&dialog, "cbRecDevices")->setCurrentIndex(0);
    Control<QComboBox>(&dialog, "cbOutDevices")->setCurrentIndex(1);
    dialog.OKClick();
    EXPECT_EQ(input.id, -1);
    EXPECT_EQ(output.id, 0);
}

TEST(DevicesDialog, CancelLeavesTheComponentsAndAnEmptyListGivesNoValidDevice) {
    // Without devices the list lacks even the default row. Its current index is then -1, and OK
    // writes -1 - 1 = -2.
    FakeComponent input({}, 0);
    FakeComponent output({"Speakers"}, 0);
    TFormDevices dialog;
    dialog.FillLists(input, output);
    EXPECT_EQ(Control<QComboBox>(&dialog, "cbRecDevices")->count(), 0);
    Control<QComboBox>(&dialog, "cbOutDevices")->setCurrentIndex(0);
    dialog.CancelClick();
    EXPECT_EQ(output.id, 0);
    dialog.OKClick();
    EXPECT_EQ(input.id, -2);
    EXPECT_EQ(output.id, -1);
}

TEST(DevicesDialog, ListsTakeTheLookButKeepTheirSize) {
    TFormDevices dialog;
    // The look is ten points larger than the list's own font, so a size copied along with family
    // and weight would be noticed.
    const int size = Control<QComboBox>(&dialog, "cbRecDevices")->font().pointSize();
    QFont look("Serif");
    look.setPointSize(size + 10);
    look.setBold(true);
    dialog.ApplyLook(look, Qt::yellow, Qt::blue);
    for (const QComboBox* list : {Control<QComboBox>(&dialog, "cbRecDevices"),
                                  Control<QComboBox>(&dialog, "cbOutDevices")}) {
        EXPECT_EQ(list->font().family(), "Serif");
        EXPECT_TRUE(list->font().bold());
        EXPECT_EQ(list->font().pointSize(), size);
        EXPECT_TRUE(list->styleSheet().contains("#ffff00"));
        EXPECT_TRUE(list->styleSheet().contains("#0000ff"));
    }
}

} // namespace
