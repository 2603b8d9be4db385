/*
 * Lets the user pick a recording and a playback device from two lists and writes the choice into
 * the two components. SelectDevices fills the lists, runs the dialog modally and hands on an error
 * that OK met. Each line carries its device number as item data, so the number, not the line's
 * position, links a list to its component. FillLists has to run first, because DevicesChanged and
 * OKClick work through the component pointers it stores. Those pointers are not owned and stay set
 * after the dialog closes, so the components must outlive any later call that uses them.
 */
#include "dialogs/TFormDevices.h"

#include "controls/ControlNames.h"
#include "controls/DataFieldLook.h"
#include "controls/TKVButton.h"
#include "controls/TKVHHCtrl.h"

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

const QString TFormDevices::kDefaultDeviceName = "Default device";

TFormDevices::TFormDevices(QWidget* owner) : QDialog(owner) {
    setObjectName("FormDevices");
    setWindowTitle("Devices");
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    auto* recCaption = new QLabel("&Recording Device", this);
    cbRecDevices = new QComboBox(this);
    cbRecDevices->setEditable(false);
    recCaption->setBuddy(cbRecDevices);
    auto* outCaption = new QLabel("&Output Device", this);
    cbOutDevices = new QComboBox(this);
    cbOutDevices->setEditable(false);
    outCaption->setBuddy(cbOutDevices);
    grid->addWidget(recCaption, 0, 0);
    grid->addWidget(cbRecDevices, 1, 0);
    grid->addWidget(outCaption, 2, 0);
    grid->addWidget(cbOutDevices, 3, 0);
    cbRecDevices->setMinimumWidth(300);

    auto* buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    buttons->addStretch();
    pbOK = new TKVButton("OK", this);
    pbCancel = new TKVButton("Cancel", this);
    pbHelp = new TKVButton("Help", this);
    for (TKVButton* b : {pbOK, pbCancel, pbHelp}) {
        buttons->addWidget(b);
    }
    connect(pbOK, &TKVButton::Clicked, this, &TFormDevices::OKClick);
    connect(pbCancel, &TKVButton::Clicked, this, &TFormDevices::CancelClick);
    connect(pbHelp, &TKVButton::Clicked, this, [this] {
        TKVHHCtrl::ShowTopic(this, TKVHHCtrl::ApplicationHelpFile() + "::/External/devices.htm");
    });
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Gives the dialog its laid-out size before it is shown, since the centring below needs
        // the real width and height.
        adjustSize();
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    kavoth::controls::NameControls({{cbRecDevices, "cbRecDevices"},
                                    {cbOutDevices, "cbOutDevices"},
                                    {pbOK, "pbOK"},
                                    {pbCancel, "pbCancel"},
                                    {pbHelp, "pbHelp"}});
}

// A count of 3 gives 0, 1, 2; a count of 0 gives an empty list. A component whose numbers have
// gaps must override this.
std::vector<int> TFormDevices::Component::DeviceIds() {
    std::vector<int> ids;
    const int count = DeviceCount();
    for (int device = 0; device < count; ++device) {
        ids.push_back(device);
    }
    return ids;
}

void TFormDevices::Fill(QComboBox* list, Component& component, int selected) {
    list->clear();
    const std::vector<int> ids = component.DeviceIds();
    // Without devices even the default line is left out, so the list has no current line and
    // SelectedDevice reads -2.
    if (ids.empty()) {
        return;
    }
    // The sound system's own name for its default device tells which card
    // that is; without one the line still says what it stands for.
    QString standard;
    try {
        standard = component.DeviceName(-1);
    } catch (const std::exception&) {
    }
    list->addItem(standard.isEmpty() ? kDefaultDeviceName : standard, -1);
    for (const int device : ids) {
        QString name;
        try {
            name = component.DeviceName(device);
        } catch (const std::exception&) {
            // An unreadable name keeps its line: the device can still be
            // chosen.
        }
        list->addItem(name, device);
    }
    list->setCurrentIndex(std::max(0, list->findData(selected)));
}

int TFormDevices::SelectedDevice(const QComboBox* list) {
    // An empty list gives -2, which no component takes for a device.
    return list->currentIndex() < 0 ? -2 : list->currentData().toInt();
}

void TFormDevices::FillLists(Component& input, Component& output) {
    FInput = &input;
    FOutput = &output;
    Fill(cbRecDevices, input, input.DeviceId());
    Fill(cbOutDevices, output, output.DeviceId());
}

void TFormDevices::DevicesChanged() {
    const auto refill = [](QComboBox* list, Component* component) {
        if (component == nullptr) {
            return;
        }
        // A list that was empty had nothing selected yet: the component's
        // own device is the one to show once devices are there.
        const int selected =
            list->currentIndex() < 0 ? component->DeviceId() : SelectedDevice(list);
        // The selection has to be read before this point, because Fill clears the list, and
        // Refresh has to come before Fill so that the new lines show the current devices.
        component->Refresh();
        Fill(list, *component, selected);
    };
    try {
        refill(cbRecDevices, FInput);
        refill(cbOutDevices, FOutput);
    } catch (const std::exception&) {
        // The lists stay as they were; OK still sets what they show.
    }
}

void TFormDevices::SelectDevices(Component& input, Component& output) {
    FillLists(input, output);
    FError = nullptr;
    exec();
    // A device that could not be set is reported to the caller, not thrown
    // through the dialog's event loop.
    if (FError) {
        // The exchange empties FError before the throw, so the dialog keeps no hold on an error
        // already reported.
        std::rethrow_exception(std::exchange(FError, nullptr));
    }
}

// Input is set before output, so when the input throws, the output keeps its device. The dialog
// closes as accepted either way, and SelectDevices rethrows the stored error once exec returns.
void TFormDevices::OKClick() {
    try {
        if (FInput) {
            FInput->SetDeviceId(SelectedDevice(cbRecDevices));
        }
        if (FOutput) {
            FOutput->SetDeviceId(SelectedDevice(cbOutDevices));
        }
    } catch (...) {
        FError = std::current_exception();
    }
    accept();
}

void TFormDevices::CancelClick() {
    reject();
}

void TFormDevices::ApplyLook(const QFont& font, const QColor& textColour,
                             const QColor& background) {
    kavoth::controls::ApplyDataFieldLook({cbRecDevices, cbOutDevices}, font, textColour, background,
                                         kavoth::controls::FieldSize::Own);
}
