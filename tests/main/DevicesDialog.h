#pragma once
// The "&Devices" command as a test uses it: open the dialog from the main
// window, read both lists, pick lines, close it.

#include "ModalDialogPoll.h"
#include "dialogs/TFormDevices.h"
#include "main/TFormAudioRecorderMain.h"
#include "support/Control.h"

#include <QComboBox>
#include <QStringList>

#include <functional>

// What the dialog showed when it opened: every line of each list and the
// highlighted one.
struct DevicesDialogLines {
    QStringList recLines;
    QStringList outLines;
    QString recCurrent;
    QString outCurrent;
};

// The lines to select (-1 leaves a list as it is) and the button to close
// with.
struct DevicesChoice {
    int recLine = -1;
    int outLine = -1;
    bool ok = true;
};

// Opens the dialog with the window's command and reads it into `seen`;
// `choose`, given what was read, answers the choice. Without `choose`
// nothing is selected and Cancel closes it. False when no dialog opened.
inline bool
UseDevicesDialog(TFormAudioRecorderMain& window, DevicesDialogLines& seen,
                 const std::function<DevicesChoice(const DevicesDialogLines&)>& choose = {}) {
    const auto lines = [](const QComboBox* list) {
        QStringList all;
        for (int i = 0; i < list->count(); ++i) {
            all << list->itemText(i);
        }
        return all;
    };
    return WithModal<TFormDevices>(
        [&](TFormDevices* dialog) {
            auto* rec = Control<QComboBox>(dialog, "cbRecDevices");
            auto* out = Control<QComboBox>(dialog, "cbOutDevices");
            seen = {lines(rec), lines(out), rec->currentText(), out->currentText()};
            const DevicesChoice choice = choose ? choose(seen) : DevicesChoice{-1, -1, false};
            if (choice.recLine >= 0) {
                rec->setCurrentIndex(choice.recLine);
            }
            if (choice.outLine >= 0) {
                out->setCurrentIndex(choice.outLine);
            }
            if (choice.ok) {
                dialog->OKClick();
            } else {
                dialog->CancelClick();
            }
        },
        [&] { window.miInputDeviceClick(); });
}
