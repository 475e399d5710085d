/*
 * Reads the stored destination of a link with lstat and readlink, and reports failures as the
 * system's error text.
 */
#include "platform/SymbolicLink.h"

#include <QByteArray>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mosaro::SymbolicLink {
namespace {

std::optional<Item> fail(QString* error, int code) {
    if (error) {
        *error = QString::fromLocal8Bit(std::strerror(code));
    }
    return std::nullopt;
}

} // namespace

std::optional<Item> read(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (native.isEmpty() || ::lstat(native.constData(), &st) != 0) {
        // An empty path never reaches lstat, so errno would be stale; ENOENT stands in for it.
        return fail(error, native.isEmpty() ? ENOENT : errno);
    }
    if (!S_ISLNK(st.st_mode)) {
        return Item{};
    }
    // st_size is the destination's length, but may be 0 for some file systems.
    QByteArray buffer(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(native.constData(), buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0) {
            return fail(error, errno);
        }
        // readlink cuts off silently, so a completely filled buffer counts as too small. With
        // st_size 5 the buffer has 6 bytes, and a result of 5 is known to be whole.
        if (n < buffer.size()) {
            return Item{true, QFile::decodeName(buffer.left(n))};
        }
        buffer.resize(buffer.size() * 2); // the link changed or grew meanwhile
    }
}

} // namespace mosaro::SymbolicLink
