/*
 * Builds Trash names and info records as plain strings, with no state kept between calls.
 * writeTrashInfo takes its text from trashInfo, which encodes the path through percentEncodedPath;
 * the descriptor stays open for the caller to close.
 */
#include "platform/TrashNaming.h"

#include <cerrno>

#include <unistd.h>

namespace mosaro::TrashNaming {

std::string clashName(const std::string& name, int n) {
    const std::string number = " " + std::to_string(n);
    const std::size_t dot = name.rfind('.');
    // Without a dot, or with only a leading or a trailing one, the number goes last: ".profile"
    // becomes ".profile 2", while "a.tar.gz" becomes "a.tar 2.gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        return name + number;
    }
    return name.substr(0, dot) + number + name.substr(dot);
}

std::string percentEncodedPath(const std::string& originalPath) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are read unsigned so that c >> 4 stays within hex: 0xC3 gives "%C3". A newline becomes
    // "%0A" and cannot split the Path line.
    for (const unsigned char c : originalPath) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string trashInfo(const std::string& originalPath, std::time_t deletionTime) {
    std::tm local{};
    localtime_r(&deletionTime, &local);
    char date[32] = {};
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncodedPath(originalPath) + "\nDeletionDate=" + date + "\n";
}

bool isSharedTopTrash(const struct stat& info) {
    return S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
}

std::string topTrashName(unsigned long uid, bool shared) {
    return (shared ? ".Trash/" : ".Trash-") + std::to_string(uid);
}

bool writeTrashInfo(int fd, const std::string& originalPath, std::time_t deletionTime) {
    const std::string text = trashInfo(originalPath, deletionTime);
    // A write may take only part of the text; done marks where the next one resumes.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

} // namespace mosaro::TrashNaming
