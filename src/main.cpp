#include "views/main/CatalogueWindow.h"

#include <QtWidgets/QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mosaro"));
    mosaro::CatalogueWindow window;
    window.resize(900, 600);
    window.show();
    return QApplication::exec();
}
