#include "uninstall/helper/HelperMoves.h"

#include "platform/TrashNaming.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mosaro::uninstall_helper {
namespace {

const char* const dataFolders[] = {"Preferences",
                                   "Preferences/ByHost",
                                   "Saved Application State",
                                   "Application Support",
                                   "Caches",
                                   "WebKit",
                                   "HTTPStorages",
                                   "Cookies",
                                   "Logs"};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// The components of an absolute path in its plain form: no empty, "." or
// ".." component and no trailing slash. Nothing for any other path.
std::optional<std::vector<std::string>> components(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    if (path == "/") {
        return parts;
    }
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return std::nullopt;
        }
        parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

std::string join(const std::vector<std::string>& parts, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        path += "/" + parts[i];
    }
    return path.empty() ? "/" : path;
}

// Opens a folder one component at a time, following no symbolic link.
// check, when given, is asked about every folder on the way, "/" included.
template <typename Check> Fd openFolder(const std::vector<std::string>& parts, Check check) {
    Fd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !check(info, false)) {
        return Fd();
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Fd next(::openat(fd.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid() || ::fstat(next.get(), &info) != 0 || !check(info, i + 1 == parts.size())) {
            return Fd();
        }
        fd = std::move(next);
    }
    return fd;
}

Fd openFolder(const std::vector<std::string>& parts) {
    return openFolder(parts, [](const struct stat&, bool) { return true; });
}

// Only root may change the folder or anything above it (a sticky folder such
// as /tmp above it is fine: nobody can replace what others own there).
bool onlyRootChanges(const struct stat& info, bool last) {
    if (info.st_uid != 0) {
        return false;
    }
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersWrite || (!last && (info.st_mode & S_ISVTX) != 0);
}

bool endsWithApp(const std::string& name) {
    if (name.size() <= 4) {
        return false;
    }
    std::string suffix = name.substr(name.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return suffix == ".app";
}

void chownTree(int folderFd, const std::string& name, uid_t uid, gid_t gid, int depth) {
    ::fchownat(folderFd, name.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW);
    struct stat info {};
    if (depth > 512 || ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return;
    }
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child != "." && child != "..") {
            chownTree(::dirfd(dir), child, uid, gid, depth + 1);
        }
    }
    ::closedir(dir);
}

std::string fail(std::size_t index, const std::string& reason) {
    return "FAIL " + std::to_string(index) + " " + reason;
}

struct Trash {
    Fd files;
    Fd info;
};

std::optional<Trash> openTrash(const User& user) {
    const auto ownedByUser = [&user](const struct stat& info, bool last) {
        return !last || (info.st_uid == user.uid && S_ISDIR(info.st_mode));
    };
    const auto files = components(user.trash + "/files");
    const auto info = components(user.trash + "/info");
    if (!files || !info) {
        return std::nullopt;
    }
    Trash trash{openFolder(*files, ownedByUser), openFolder(*info, ownedByUser)};
    if (!trash.files.valid() || !trash.info.valid()) {
        return std::nullopt;
    }
    return trash;
}

// The folder a source may be taken from, opened; an invalid Fd when the
// source's folder is none of the allowed ones.
Fd openSourceFolder(const Move& move, const std::vector<std::string>& folder, const std::string& applications,
                    const User& user) {
    const std::string path = join(folder, folder.size());
    if (move.isApplication) {
        const auto allowed = components(applications);
        if (!allowed || allowed->empty() || allowed->back() != "Applications" || path != applications) {
            return Fd();
        }
        return openFolder(folder, onlyRootChanges);
    }
    for (const char* data : dataFolders) {
        if (path == user.home + "/Library/" + data) {
            return openFolder(folder);
        }
    }
    return Fd();
}

std::string performMove(std::size_t index, const Move& move, const Request& request, const User& user,
                        const std::optional<Trash>& trash) {
    const auto source = components(move.source);
    const auto destination = components(move.destination);
    if (!source || source->empty() || !destination || destination->empty()) {
        return fail(index, "invalid path");
    }
    const std::string name = source->back();
    const std::string destinationName = destination->back();
    const std::vector<std::string> sourceFolder(source->begin(), source->end() - 1);
    if (move.isApplication && !endsWithApp(name)) {
        return fail(index, "not an application");
    }
    const Fd folder = openSourceFolder(move, sourceFolder, request.applicationsFolder, user);
    if (!folder.valid()) {
        return fail(index, "source not allowed");
    }
    if (!trash || join(*destination, destination->size() - 1) != user.trash + "/files" ||
        destinationName.size() > 200) {
        return fail(index, "destination not allowed");
    }
    struct stat info {};
    if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(index, std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode) || (move.isApplication && !S_ISDIR(info.st_mode))) {
        return fail(index, "source not allowed");
    }
    // The info file claims the name; the move never replaces anything.
    const std::string infoName = destinationName + ".trashinfo";
    const int infoFd = ::openat(trash->info.get(), infoName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (infoFd < 0) {
        return fail(index, errno == EEXIST ? "destination exists" : std::strerror(errno));
    }
    const bool written = TrashNaming::writeTrashInfo(infoFd, move.source, std::time(nullptr));
    ::fchown(infoFd, user.uid, user.gid);
    ::close(infoFd);
    if (!written) {
        ::unlinkat(trash->info.get(), infoName.c_str(), 0);
        return fail(index, "trash information not written");
    }
    if (::renameat2(folder.get(), name.c_str(), trash->files.get(), destinationName.c_str(),
                    RENAME_NOREPLACE) != 0) {
        const int code = errno;
        ::unlinkat(trash->info.get(), infoName.c_str(), 0);
        return fail(index, code == EEXIST ? "destination exists" : std::strerror(code));
    }
    chownTree(trash->files.get(), destinationName, user.uid, user.gid, 0);
    return "OK " + std::to_string(index);
}

} // namespace

std::optional<Request> parseRequest(const std::string& input) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t end = input.find('\0', start);
        if (end == std::string::npos) {
            return std::nullopt; // every field ends with a NUL
        }
        fields.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    if (fields.size() < 2 || fields[0] != "mosaro-uninstall-1" || (fields.size() - 2) % 3 != 0) {
        return std::nullopt;
    }
    Request request{fields[1], {}};
    for (std::size_t i = 2; i < fields.size(); i += 3) {
        if (fields[i] != "app" && fields[i] != "data") {
            return std::nullopt;
        }
        request.moves.push_back({fields[i] == "app", fields[i + 1], fields[i + 2]});
    }
    return request;
}

std::optional<User> currentUser() {
    const char* pkexecUid = std::getenv("PKEXEC_UID");
    if (pkexecUid && *pkexecUid) {
        char* end = nullptr;
        errno = 0;
        const unsigned long uid = std::strtoul(pkexecUid, &end, 10);
        if (errno != 0 || *end != '\0' || uid > 0xFFFFFFFEul) {
            return std::nullopt;
        }
        const passwd* entry = ::getpwuid(uid_t(uid));
        if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') {
            return std::nullopt;
        }
        const std::string home = entry->pw_dir;
        return User{uid_t(uid), entry->pw_gid, home, home + "/.local/share/Trash"};
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        return std::nullopt;
    }
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string trash =
        (data && data[0] == '/') ? std::string(data) + "/Trash" : std::string(home) + "/.local/share/Trash";
    return User{::getuid(), ::getgid(), home, trash};
}

std::vector<std::string> performMoves(const Request& request, const User& user) {
    const std::optional<Trash> trash = openTrash(user);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < request.moves.size(); ++i) {
        lines.push_back(performMove(i, request.moves[i], request, user, trash));
    }
    return lines;
}

} // namespace mosaro::uninstall_helper
