#include "controls/TKVHHCtrl.h"

#include "controls/THelpBrowser.h"

#include <QFileInfo>
#include <QUrl>

namespace {

QString& ApplicationHelp() {
    static QString location = TKVHHCtrl::BuiltInHelpFolder();
    return location;
}

} // namespace

// The pages live in a static library; naming the resource keeps the linker
// from dropping them. Outside any namespace, as the resource macro needs.
static void InitHelpResources() {
    Q_INIT_RESOURCE(kvhelp);
}

QString TKVHHCtrl::BuiltInHelpFolder() {
    static const bool registered = (InitHelpResources(), true);
    (void)registered;
    return ":/kavoth/help";
}

QString TKVHHCtrl::ApplicationHelpFile() {
    return ApplicationHelp();
}

void TKVHHCtrl::SetApplicationHelpFile(const QString& location) {
    ApplicationHelp() = location;
}

QString TKVHHCtrl::PageFor(const QString& topicPath) {
    BuiltInHelpFolder();
    const qsizetype split = topicPath.indexOf("::");
    QString folder = split < 0 ? topicPath : topicPath.left(split);
    const QString topic = split < 0 ? QString() : topicPath.mid(split + 2);
    while (folder.size() > 1 && folder.endsWith('/')) {
        folder.chop(1);
    }
    if (folder.isEmpty()) {
        return {};
    }
    const QString start = folder + "/index.html";
    if (!QFileInfo(start).isFile()) {
        return {};
    }
    QString name = topic.section('/', -1);
    if (name.endsWith(".htm", Qt::CaseInsensitive)) {
        name += 'l';
    }
    // A topic naming something outside the folder, or nothing that exists,
    // falls back to the start page.
    if (name.isEmpty() || name.startsWith('.')) {
        return start;
    }
    const QString page = folder + '/' + name;
    return QFileInfo(page).isFile() ? page : start;
}

bool TKVHHCtrl::ShowTopic(QWidget* window, const QString& topicPath) {
    const QString page = PageFor(topicPath);
    if (page.isEmpty()) {
        return false;
    }
    const QUrl url = page.startsWith(':') ? QUrl("qrc" + page) : QUrl::fromLocalFile(page);
    THelpBrowser::Instance()->ShowPage(url, window);
    return true;
}
