#pragma once
// Help topics. A help location is a folder holding the program's help pages
// with an "index.html" start page; a topic path is that folder directly
// followed by "::/" and a topic such as "::/Menus/timer.htm", the form every
// help command builds. Topics name a page by its file name; the ".htm" of a
// topic finds the page's ".html". The pages show in the program's own help
// browser. A location without a start page makes every help call do nothing.
// UI thread only.

#include <QString>

class QWidget;

class TKVHHCtrl {
public:
    // Shows the topic's page, or the start page for an empty or unknown
    // topic. Answers whether a page was shown.
    static bool ShowTopic(QWidget* window, const QString& topicPath);

    // The page file a topic path opens, or empty when the location has no
    // start page.
    static QString PageFor(const QString& topicPath);

    // The application's help location, which every help command joins with
    // its topic. Starts as the pages built into the program.
    static QString ApplicationHelpFile();
    static void SetApplicationHelpFile(const QString& location);

    // The pages shipped inside the program.
    static QString BuiltInHelpFolder();
};
