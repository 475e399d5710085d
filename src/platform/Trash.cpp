#include "platform/Trash.h"

#include "platform/FileAttributes.h"
#include "platform/TrashNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace mosaro::Trash {
namespace {

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

} // namespace

QString homeTrash() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) {
        data = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(data + QStringLiteral("/Trash"));
}

QString filesFolder() {
    return homeTrash() + QStringLiteral("/files");
}

QString infoFolder() {
    return homeTrash() + QStringLiteral("/info");
}

bool isNameTaken(const QString& name) {
    return FileAttributes::exists(filesFolder() + QLatin1Char('/') + name) ||
           FileAttributes::exists(infoFolder() + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
}

std::optional<QString> trashItem(const QString& path, QString* error) {
    const QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString name = QFileInfo(source).fileName();
    if (!FileAttributes::exists(source) || name.isEmpty()) {
        setError(error,
                 QStringLiteral("The file \u201C%1\u201D couldn\u2019t be moved to the Trash because it "
                                "doesn\u2019t exist.")
                     .arg(name));
        return std::nullopt;
    }
    if (!QDir().mkpath(filesFolder()) || !QDir().mkpath(infoFolder())) {
        setError(error, QStringLiteral("The Trash folder %1 cannot be made.").arg(homeTrash()));
        return std::nullopt;
    }
    const std::string original = QFile::encodeName(source).toStdString();
    const std::string baseName = QFile::encodeName(name).toStdString();
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = n == 1 ? baseName : TrashNaming::clashName(baseName, n);
        const QString candidateName = QFile::decodeName(QByteArray::fromStdString(candidate));
        const QByteArray info =
            QFile::encodeName(infoFolder() + QLatin1Char('/') + candidateName + QStringLiteral(".trashinfo"));
        const QByteArray target = QFile::encodeName(filesFolder() + QLatin1Char('/') + candidateName);
        // The info file claims the name first, as the freedesktop Trash asks.
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            setError(error, errnoText(errno));
            return std::nullopt;
        }
        const bool written = TrashNaming::writeTrashInfo(fd, original, std::time(nullptr));
        ::close(fd);
        if (!written) {
            ::unlink(info.constData());
            setError(error, QStringLiteral("The Trash information cannot be written."));
            return std::nullopt;
        }
        if (::renameat2(AT_FDCWD, QFile::encodeName(source).constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0) {
            return QFile::decodeName(target);
        }
        const int code = errno;
        ::unlink(info.constData());
        if (code == EEXIST) {
            continue;
        }
        if (code == EXDEV) {
            // Another file system: its own Trash, as Qt finds it.
            QFile file(source);
            if (file.moveToTrash()) {
                return file.fileName();
            }
            setError(error, file.errorString());
            return std::nullopt;
        }
        setError(error, QStringLiteral("\u201C%1\u201D couldn\u2019t be moved to the Trash: %2")
                            .arg(name, errnoText(code)));
        return std::nullopt;
    }
    setError(error, QStringLiteral("No free name for \u201C%1\u201D in the Trash.").arg(name));
    return std::nullopt;
}

} // namespace mosaro::Trash
