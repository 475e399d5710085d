// The floor of the launcher's start-up and memory: a plain Qt program that
// makes --icons images at the grid's icon size (128 pixels) before its window
// opens, opens a window the size of the screen and draws the first page of
// them (7 x 5) on a plain background. It prints
//   first frame drawn <ms> ms after process start
// by its own clock (boot clock, /proc) once the first frame is painted, then
// runs until it is stopped, or quits with --quit-after-frame.

#include "platform/ProcessClock.h"

#include <QCommandLineParser>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <vector>

namespace {

constexpr int iconPixels = 128;
constexpr int columns = 7;
constexpr int rows = 5;

class GridWindow : public QWidget {
public:
    GridWindow(std::vector<QImage> icons, bool quitAfterFrame)
        : icons_(std::move(icons)), quitAfterFrame_(quitAfterFrame) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(30, 30, 40));
        const int cellWidth = width() / columns;
        const int cellHeight = height() / rows;
        for (int i = 0; i < int(icons_.size()) && i < columns * rows; ++i) {
            const int x = (i % columns) * cellWidth + (cellWidth - iconPixels) / 2;
            const int y = (i / columns) * cellHeight + (cellHeight - iconPixels) / 2;
            painter.drawImage(QPoint(x, y), icons_[std::size_t(i)]);
        }
        if (!reported_) {
            reported_ = true;
            if (const auto elapsed = mosaro::ProcessClock::secondsSinceStart()) {
                std::printf("first frame drawn %.0f ms after process start\n", *elapsed * 1000.0);
                std::fflush(stdout);
            }
            if (quitAfterFrame_) {
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        }
    }

private:
    std::vector<QImage> icons_;
    bool quitAfterFrame_ = false;
    bool reported_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption count(QStringLiteral("icons"), QStringLiteral("Icons held."),
                                   QStringLiteral("n"), QStringLiteral("35"));
    const QCommandLineOption quit(QStringLiteral("quit-after-frame"), QStringLiteral("Quit once drawn."));
    parser.addOptions({count, quit});
    parser.process(app);

    std::vector<QImage> icons;
    const int n = parser.value(count).toInt();
    icons.reserve(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        QImage icon(iconPixels, iconPixels, QImage::Format_ARGB32_Premultiplied);
        icon.fill(QColor::fromHsv((i * 37) % 360, 160, 210));
        icons.push_back(std::move(icon));
    }
    GridWindow window(std::move(icons), parser.isSet(quit));
    window.setWindowTitle(QStringLiteral("Bare grid"));
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    return QApplication::exec();
}
