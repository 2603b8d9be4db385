/*
 * Takes F1 in a dialog to a help page: HelpRequest looks from the focused widget up through its
 * parents for a context, then hands FHelpFile plus that context's topic to ShowTopic.
 */
#include "controls/TFormHHCtrl.h"

#include "controls/TKVHHCtrl.h"

#include <QShortcut>
#include <QVariant>

namespace {
constexpr const char* kHelpContext = "kavothHelpContext";
} // namespace

TFormHHCtrl::TFormHHCtrl(QWidget* parent) : QDialog(parent) {
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
        QWidget* focus = focusWidget();
        HelpRequest(focus ? focus : this);
    });
}

QString TFormHHCtrl::TopicForContext(int) const {
    return {};
}

bool TFormHHCtrl::HelpRequest(QWidget* from) {
    const int context = HelpContextFrom(from);
    if (context == 0) {
        return false;
    }
    return TKVHHCtrl::ShowTopic(this, FHelpFile + TopicForContext(context));
}

void TFormHHCtrl::SetHelpContext(QWidget* widget, int context) {
    widget->setProperty(kHelpContext, context);
}

int TFormHHCtrl::HelpContextFrom(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // A widget without the property yields an invalid QVariant, whose toInt is 0, so the walk
        // goes on to its parent.
        const int context = w->property(kHelpContext).toInt();
        if (context != 0) {
            return context;
        }
    }
    return 0;
}
