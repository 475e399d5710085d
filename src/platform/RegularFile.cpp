#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mosaro::RegularFile {
namespace {

std::nullopt_t fail(QString* error, const QString& reason) {
    if (error) {
        *error = reason;
    }
    return std::nullopt;
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error) {
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const Descriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        return fail(error, systemError(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return fail(error, systemError(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(error, QStringLiteral("not a regular file"));
    }
    if (info.st_size > maxBytes) {
        return fail(error, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    }
    // The file may grow while it is read: at most one byte past the limit.
    QByteArray content;
    content.resize(static_cast<qsizetype>(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (filled > maxBytes) {
                return fail(error, QStringLiteral("larger than %1 bytes").arg(maxBytes));
            }
            content.resize(std::min<qint64>(maxBytes + 1, qint64(content.size()) * 2 + 4096));
        }
        const ssize_t got = ::read(fd.get(), content.data() + filled, size_t(content.size() - filled));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(error, systemError(errno));
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    if (filled > maxBytes) {
        return fail(error, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    }
    content.truncate(filled);
    return content;
}

} // namespace mosaro::RegularFile
