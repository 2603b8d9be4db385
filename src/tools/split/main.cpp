// kavoth-split: splits an existing long recording into tracks with the
// recorder's rules.

#include "SplitTool.h"

#include <QCoreApplication>

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return kavoth::split::SplitTool::Run(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}
