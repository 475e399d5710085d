/*
 * Reads this process's status text from /proc, adds its anonymous resident pages to its swapped
 * pages and turns the sum of kB into megabytes; a separate call asks the C allocator to trim the
 * heap.
 */
#include "platform/MemoryFootprint.h"

#include <QFile>
#include <QList>

#include <malloc.h>

namespace mosaro::MemoryFootprint {

std::optional<qint64> kilobytesFromStatus(const QByteArray& status) {
    // Only the RssAnon line is required. "RssAnon: 2048 kB" with "VmSwap: 1024 kB" gives 3072, and
    // without a VmSwap line the result is 2048. A missing or unreadable RssAnon gives nothing,
    // which megabytes() reports as 0.
    std::optional<qint64> anonymous;
    qint64 swapped = 0;
    for (const QByteArray& line : status.split('\n')) {
        const auto colon = line.indexOf(':');
        if (colon < 0) {
            continue;
        }
        const QByteArray key = line.left(colon);
        if (key != "RssAnon" && key != "VmSwap") {
            continue;
        }
        QByteArray value = line.mid(colon + 1).trimmed();
        if (value.endsWith(" kB")) {
            value.chop(3);
        }
        bool ok = false;
        const qint64 kilobytes = value.trimmed().toLongLong(&ok);
        if (!ok) {
            continue;
        }
        if (key == "RssAnon") {
            anonymous = kilobytes;
        } else {
            swapped = kilobytes;
        }
    }
    if (!anonymous) {
        return std::nullopt;
    }
    return *anonymous + swapped;
}

double megabytes() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const auto kilobytes = kilobytesFromStatus(file.readAll());
    return kilobytes ? double(*kilobytes) / 1024.0 : 0;
}

void returnFreedMemory() {
    malloc_trim(0);
}

} // namespace mosaro::MemoryFootprint
