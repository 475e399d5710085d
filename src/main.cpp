#include "views/main/GridListWindow.h"
#include "views/main/PlatformDialogs.h"

#include <QtWidgets/QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mosaro"));
    mosaro::PlatformDialogs::install();
    mosaro::GridListWindow window;
    window.resize(900, 600);
    window.show();
    return QApplication::exec();
}
