// The floor of the launcher's start-up and memory: a plain Qt program that
// shows what the launcher's first frame shows, one page of real icons and
// titles, and nothing more. Before its window opens it reads the first page
// of a copy of the launcher's layout database (--database): the titles and
// stored icons of its first applications, at most 35 (7 x 5), in their
// order; it decodes each icon and scales it to the grid's icon size (128
// pixels), keeping only that. It then opens a window the size of the screen
// and draws them with their titles on a plain background. It prints
//   page: <n> icons, <n> titles
//   first frame drawn <ms> ms after process start
// by its own clock (boot clock, /proc) once the first frame is painted, then
// runs until it is stopped, or quits with --quit-after-frame.

#include "platform/ProcessClock.h"

#include <QCommandLineParser>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

constexpr int iconPixels = 128;
constexpr int titlePixels = 12;
constexpr int columns = 7;
constexpr int rows = 5;
constexpr std::int64_t rootId = 1;

struct Cell {
    QImage icon; // empty when the database holds none
    QString title;
};

// The first page's applications with their stored icons, at most one page.
std::vector<Cell> firstPage(const QString& path) {
    // Writable: a journal the launcher left when it was stopped is rolled
    // back first, as the launcher's own start does.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement page(db, "SELECT rowid FROM items WHERE type = 3 AND parent_id = ? "
                               "AND uuid IS NOT 'HOLDINGPAGE' ORDER BY ordering LIMIT 1");
    page.bind(1, rootId);
    if (!page.executeStep()) {
        return {};
    }
    SQLite::Statement items(db,
                            "SELECT a.title, ic.image_data FROM items i JOIN apps a ON a.item_id = i.rowid "
                            "LEFT OUTER JOIN image_cache ic ON ic.uuid = i.uuid "
                            "WHERE i.parent_id = ? GROUP BY i.uuid ORDER BY i.ordering LIMIT ?");
    items.bind(1, page.getColumn(0).getInt64());
    items.bind(2, columns * rows);
    std::vector<Cell> cells;
    while (items.executeStep()) {
        Cell cell;
        cell.title = QString::fromUtf8(items.getColumn(0).getText());
        const SQLite::Column data = items.getColumn(1);
        if (data.isBlob()) {
            const QImage stored = QImage::fromData(
                QByteArrayView(static_cast<const char*>(data.getBlob()), qsizetype(data.getBytes())));
            if (!stored.isNull()) {
                cell.icon =
                    stored.scaled(iconPixels, iconPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            }
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

class GridWindow : public QWidget {
public:
    GridWindow(std::vector<Cell> cells, bool quitAfterFrame)
        : cells_(std::move(cells)), quitAfterFrame_(quitAfterFrame) {
        titleFont_.setPixelSize(titlePixels);
        titleFont_.setWeight(QFont::Medium);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(30, 30, 40));
        painter.setFont(titleFont_);
        painter.setPen(Qt::white);
        const QFontMetrics metrics(titleFont_);
        const int cellWidth = width() / columns;
        const int cellHeight = height() / rows;
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const int left = int(i % columns) * cellWidth;
            const int top =
                int(i / columns) * cellHeight + (cellHeight - iconPixels - 2 * metrics.height()) / 2;
            const Cell& cell = cells_[i];
            if (!cell.icon.isNull()) {
                painter.drawImage(QPoint(left + (cellWidth - cell.icon.width()) / 2, top), cell.icon);
            }
            const QRect titleRect(left, top + iconPixels + 4, cellWidth, metrics.height());
            painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop,
                             metrics.elidedText(cell.title, Qt::ElideRight, cellWidth));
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
    std::vector<Cell> cells_;
    QFont titleFont_;
    bool quitAfterFrame_ = false;
    bool reported_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("A copy of the launcher's layout database to show the first page of."),
        QStringLiteral("path"));
    const QCommandLineOption quit(QStringLiteral("quit-after-frame"), QStringLiteral("Quit once drawn."));
    parser.addOptions({database, quit});
    parser.process(app);
    if (!parser.isSet(database)) {
        std::fprintf(stderr, "bare_grid_window: --database is required\n");
        return 2;
    }

    std::vector<Cell> cells;
    try {
        cells = firstPage(parser.value(database));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bare_grid_window: cannot read %s: %s\n", qPrintable(parser.value(database)),
                     e.what());
        return 1;
    }
    const auto icons =
        std::count_if(cells.begin(), cells.end(), [](const Cell& c) { return !c.icon.isNull(); });
    std::printf("page: %td icons, %zu titles\n", icons, cells.size());
    std::fflush(stdout);

    GridWindow window(std::move(cells), parser.isSet(quit));
    window.setWindowTitle(QStringLiteral("Bare grid"));
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    return QApplication::exec();
}
