#pragma once

// A folder opened once, so that what is asked about the entries in it is
// asked relative to it instead of walking their whole paths again.

#include <QByteArray>
#include <QString>

#include <optional>

namespace mosaro {

class OpenFolder {
public:
    // What one entry is itself (a link is not followed).
    struct Entry {
        double modificationTime = 0; // seconds since 1970
        bool isLink = false;
    };

    explicit OpenFolder(const QString& path);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const QString& path() const { return path_; }
    // The entry called name (no slashes); nothing when the folder is not
    // open or the entry cannot be read.
    std::optional<Entry> entry(const QString& name) const;
    // The regular file at the relative path, read whole as RegularFile::read does.
    std::optional<QByteArray> readFile(const QString& relativePath, qint64 maxBytes,
                                       QString* error = nullptr) const;

private:
    QString path_;
    int fd_ = -1;
};

} // namespace mosaro
