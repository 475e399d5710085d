#pragma once

// The pixmaps a page draws (scaled icons, title images), made before its
// first frame: in the background for the pages next to the one on show, or
// all at once over every core for a page about to be drawn. They are held in
// QPixmapCache under their keys, so every cell and page shares them.

#include <QImage>
#include <QPixmap>
#include <QString>

#include <functional>
#include <vector>

namespace mosaro {

class PreparedPixmaps {
public:
    PreparedPixmaps() = delete;

    // Makes the image; runs on any thread.
    using Make = std::function<QImage()>;
    struct Job {
        QString key;
        Make make;
    };

    static bool contains(const QString& key);
    // Main thread: the pixmap under key, else made now (and counted).
    static QPixmap pixmap(const QString& key, const Make& make);
    // Main thread: makes the jobs not cached yet in the background; each is
    // cached on the main queue when done. A key already under way is skipped.
    static void makeAhead(std::vector<Job> jobs);
    // Main thread: makes the jobs not cached yet now, spread over the cores,
    // and caches them before returning.
    static void makeNow(std::vector<Job> jobs);
    // Grows the cache so that it holds at least kilobytes (it never shrinks).
    static void makeRoomFor(qint64 kilobytes);

    // Jobs made ahead still under way.
    static qsizetype pendingCount();
    // Pixmaps made by pixmap() because nobody had made them before.
    static quint64 madeWhileDrawing();
};

} // namespace mosaro
