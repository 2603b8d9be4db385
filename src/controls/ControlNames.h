#pragma once
// The forms give each control its field's name (`sbRecord`, `cbRecDevices`)
// as object name, so that style sheets and tests find it by the name the
// design uses.
//
// UI thread only.

#include <QObject>
#include <QString>

#include <initializer_list>
#include <utility>

namespace kavoth::controls {

inline void NameControls(std::initializer_list<std::pair<QObject*, const char*>> controls) {
    for (const auto& [control, name] : controls) {
        control->setObjectName(QString::fromLatin1(name));
    }
}

} // namespace kavoth::controls
