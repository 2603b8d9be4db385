#pragma once
// The devices dialog: chooses the input device used for recording and the
// output device used for playback. It works directly on the two device
// components it is given; the caller passes the choice on.
//
// Each line keeps the number of the device it names, so a list may skip
// numbers (a sound server's devices keep theirs while others come and go).
// While the dialog is open, DevicesChanged() fills both lists afresh from
// the components, keeping the lines the user has selected.
//
// Threads: UI thread only.

#include <QDialog>
#include <QString>

#include <exception>
#include <vector>

class QColor;
class QComboBox;
class QFont;
class TKVButton;

class TFormDevices : public QDialog {
    Q_OBJECT
public:
    // A wave component as the dialog sees it: its devices of one direction
    // and its device number (-1 the default device, 0 upward the devices).
    class Component {
    public:
        virtual ~Component() = default;
        // The devices numbered 0 upward; the default device is not counted.
        virtual int DeviceCount() = 0;
        // Device -1 names the default device. Throws when the name cannot
        // be read.
        virtual QString DeviceName(int device) = 0;
        virtual int DeviceId() = 0;
        // Throws when the device cannot be set.
        virtual void SetDeviceId(int device) = 0;
        // The numbers of the devices in the order they are listed, the
        // default device not counted; 0 to DeviceCount() - 1 unless the
        // component says otherwise.
        virtual std::vector<int> DeviceIds();
        // Reads the devices afresh: some came or went.
        virtual void Refresh() {}
    };

    // The line that stands for device -1 when the component has no name
    // for it.
    static const QString kDefaultDeviceName;

    explicit TFormDevices(QWidget* owner = nullptr);

    // Fills both lists from the components and shows the dialog modally;
    // OK sets both components' device numbers.
    virtual void SelectDevices(Component& input, Component& output);
    // The lists take the text colour, typeface and style of `font` (not its
    // size) and the background colour.
    virtual void ApplyLook(const QFont& font, const QColor& textColour, const QColor& background);

    // Fills the lists without showing the dialog.
    void FillLists(Component& input, Component& output);
    void OKClick();
    void CancelClick();
    // Devices came or went: both lists are filled afresh, each keeping the
    // device selected in it; a selected device that is gone gives way to the
    // default device.
    void DevicesChanged();

private:
    // The controls; each one's object name is its field's name.
    QComboBox* cbRecDevices = nullptr;
    QComboBox* cbOutDevices = nullptr;
    TKVButton* pbOK = nullptr;
    TKVButton* pbCancel = nullptr;
    TKVButton* pbHelp = nullptr;

    // Fills `list` and selects the line of device `selected`, or the
    // default device's when no line names it.
    static void Fill(QComboBox* list, Component& component, int selected);
    // The device number of the selected line; -2 for none.
    static int SelectedDevice(const QComboBox* list);

    Component* FInput = nullptr;
    Component* FOutput = nullptr;
    std::exception_ptr FError;
};
