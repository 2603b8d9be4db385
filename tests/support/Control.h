#pragma once
// A window's or dialog's control found by its object name, which is the
// control's name in the design (`sbRecord`, `cbRecDevices`). The forms keep
// their controls to themselves; tests reach them as a user would find them,
// by name. A missing control, or one of another kind, fails the test at once
// with its name instead of crashing later on a null pointer.

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

template <class T> T* Control(const QObject* owner, const char* name) {
    T* found = owner == nullptr ? nullptr : owner->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        const std::string what =
            std::string("no control \"") + name + "\" of type " + T::staticMetaObject.className() +
            " in " + (owner == nullptr ? std::string("(none)") : owner->objectName().toStdString());
        ADD_FAILURE() << what;
        throw std::logic_error(what);
    }
    return found;
}

template <class T, class Owner> T* Control(const std::unique_ptr<Owner>& owner, const char* name) {
    return Control<T>(owner.get(), name);
}
