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
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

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

// The mount that holds what fd refers to; the device where the system
// names no mount.
std::optional<unsigned long long> mountOf(int fd) {
    struct statx info {};
#ifdef STATX_MNT_ID
    const unsigned mask = STATX_MNT_ID;
#else
    const unsigned mask = 0;
#endif
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, mask, &info) != 0) {
        return std::nullopt;
    }
#ifdef STATX_MNT_ID
    if ((info.stx_mask & STATX_MNT_ID) != 0) {
        return info.stx_mnt_id;
    }
#endif
    return (static_cast<unsigned long long>(info.stx_dev_major) << 32 | info.stx_dev_minor) | (1ull << 63);
}

// A folder opened one component at a time, following no symbolic link, with
// every folder on the way ("/" first) and the mount of each.
struct OpenedPath {
    std::vector<std::string> parts;
    std::vector<Fd> levels;
    std::vector<unsigned long long> mounts;
    bool valid() const { return !levels.empty(); }
    int fd() const { return levels.back().get(); }
};

// check, when given, is asked about every folder on the way, "/" included.
template <typename Check> OpenedPath openFolder(const std::vector<std::string>& parts, Check check) {
    OpenedPath opened{parts, {}, {}};
    Fd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0;; ++i) {
        struct stat info {};
        const auto mount = fd.valid() ? mountOf(fd.get()) : std::nullopt;
        if (!fd.valid() || !mount || ::fstat(fd.get(), &info) != 0 || !check(info, i == parts.size())) {
            return OpenedPath{parts, {}, {}};
        }
        opened.mounts.push_back(*mount);
        opened.levels.push_back(std::move(fd));
        if (i == parts.size()) {
            return opened;
        }
        fd = Fd(::openat(opened.levels.back().get(), parts[i].c_str(),
                         O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
}

OpenedPath openFolder(const std::vector<std::string>& parts) {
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

// Hands what was moved to the user: folders, and files that have this one
// name only. Another name of a file may lie anywhere, so a file with more
// than one link keeps its owner, as do links, devices, pipes and sockets, and
// whatever lies on another file system.
void giveToUser(int folderFd, const std::string& name, const User& user, dev_t device, int depth) {
    const Fd fd(::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || info.st_dev != device) {
        return;
    }
    const bool folder = S_ISDIR(info.st_mode);
    if (!folder && !(S_ISREG(info.st_mode) && info.st_nlink == 1)) {
        return;
    }
    ::fchownat(fd.get(), "", user.uid, user.gid, AT_EMPTY_PATH);
    if (!folder || depth > 512) {
        return;
    }
    const int listFd = ::openat(fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child != "." && child != "..") {
            giveToUser(::dirfd(dir), child, user, device, depth + 1);
        }
    }
    ::closedir(dir);
}

// path with the home as given replaced by the home as resolved.
std::string underResolvedHome(const std::string& path, const std::string& given,
                              const std::string& resolved) {
    if (given == "/" || path.compare(0, given.size(), given) != 0 ||
        (path.size() > given.size() && path[given.size()] != '/')) {
        return path;
    }
    return resolved + path.substr(given.size());
}

std::string fail(std::size_t index, const std::string& reason) {
    return "FAIL " + std::to_string(index) + " " + reason;
}

struct Trash {
    Fd files;
    Fd info;
    std::string filesPath;
    std::string top; // empty for the home Trash, else the top folder it serves
    unsigned long long mount = 0;
};

bool ownedFolder(int fd, const User& user) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user.uid;
}

// A folder of the home Trash: the user's own and no link.
Fd openOwnedFolder(int parentFd, const std::string& name, const User& user) {
    Fd fd(::openat(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() && ownedFolder(fd.get(), user) ? std::move(fd) : Fd();
}

// The home Trash: it, its files and its info folder are the user's own, and
// one outside the home lies in a folder of the user's own (their data folder).
std::shared_ptr<Trash> openHomeTrash(const User& user) {
    auto parts = components(user.trash);
    if (!parts || parts->empty()) {
        return nullptr;
    }
    const bool inHome = user.home != "/" && user.trash.compare(0, user.home.size() + 1, user.home + "/") == 0;
    const std::string name = parts->back();
    parts->pop_back();
    const OpenedPath parent = openFolder(*parts, [&](const struct stat& info, bool last) {
        return !last || inHome || (S_ISDIR(info.st_mode) && info.st_uid == user.uid);
    });
    if (!parent.valid()) {
        return nullptr;
    }
    const Fd trash = openOwnedFolder(parent.fd(), name, user);
    Fd files = trash.valid() ? openOwnedFolder(trash.get(), "files", user) : Fd();
    Fd info = trash.valid() ? openOwnedFolder(trash.get(), "info", user) : Fd();
    const auto mount = files.valid() ? mountOf(files.get()) : std::nullopt;
    if (!mount || !info.valid()) {
        return nullptr;
    }
    return std::make_shared<Trash>(
        Trash{std::move(files), std::move(info), user.trash + "/files", {}, *mount});
}

// The home Trash, when it can be used, and the mount of the home folder.
struct Home {
    std::shared_ptr<Trash> trash;
    std::optional<unsigned long long> mount;
};

// A folder of a top-folder Trash: made for the user when missing, used only
// when it is the user's own folder and no link.
Fd openTrashFolder(int parentFd, const std::string& name, const User& user) {
    const bool made = ::mkdirat(parentFd, name.c_str(), 0700) == 0;
    Fd fd(::openat(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
        return Fd();
    }
    if (made && info.st_uid == ::geteuid() && info.st_uid != user.uid) {
        ::fchownat(fd.get(), "", user.uid, user.gid, AT_EMPTY_PATH);
    }
    return ownedFolder(fd.get(), user) ? std::move(fd) : Fd();
}

// The Trash of the mount that holds folder: "$topdir/.Trash/$uid" in a
// shared, sticky "$topdir/.Trash", else, or when that fails at any point,
// "$topdir/.Trash-$uid". A missing "$uid" is made only when the launcher
// named it (the user could make it); else the launcher named the other.
std::shared_ptr<Trash> openTopTrash(const OpenedPath& folder, const User& user,
                                    const std::string& wantedFiles) {
    std::size_t top = folder.mounts.size() - 1;
    while (top > 0 && folder.mounts[top - 1] == folder.mounts.back()) {
        --top;
    }
    const int topFd = folder.levels[top].get();
    const std::string topPath = join(folder.parts, top);
    const std::string base = topPath == "/" ? std::string() : topPath;
    // The Trash folder name under parentFd with its files and info, the
    // user's own; nothing when any of it is not.
    const auto open = [&](int parentFd, const std::string& name, const std::string& path) {
        const Fd trash = openTrashFolder(parentFd, name, user);
        Fd files = trash.valid() ? openTrashFolder(trash.get(), "files", user) : Fd();
        Fd info = trash.valid() ? openTrashFolder(trash.get(), "info", user) : Fd();
        return files.valid() && info.valid()
                   ? std::make_shared<Trash>(Trash{std::move(files), std::move(info), path + "/files",
                                                   topPath, folder.mounts.back()})
                   : nullptr;
    };
    const Fd shared(::openat(topFd, ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat sharedInfo {};
    if (shared.valid() && ::fstat(shared.get(), &sharedInfo) == 0 &&
        TrashNaming::isSharedTopTrash(sharedInfo)) {
        const std::string uid = std::to_string(user.uid);
        const std::string path = base + "/" + TrashNaming::topTrashName(user.uid, true);
        struct stat own {};
        if (::fstatat(shared.get(), uid.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 ||
            wantedFiles == path + "/files") {
            if (auto trash = open(shared.get(), uid, path)) {
                return trash;
            }
        }
    }
    const std::string name = TrashNaming::topTrashName(user.uid, false);
    return open(topFd, name, base + "/" + name);
}

// The folder a source may be taken from, opened; an invalid one when the
// source's folder is none of the allowed ones.
OpenedPath openSourceFolder(const Move& move, const std::vector<std::string>& folder, const User& user) {
    const std::string path = join(folder, folder.size());
    if (move.kind != Kind::data) {
        if (path == user.systemApplications) {
            return openFolder(folder, onlyRootChanges);
        }
        if (path == user.userApplications) {
            return openFolder(folder);
        }
        return {};
    }
    for (const char* data : dataFolders) {
        if (path == user.home + "/Library/" + data) {
            return openFolder(folder);
        }
    }
    return {};
}

// A move checked and its Trash name claimed, not done yet.
struct Prepared {
    OpenedPath folder;
    std::string name;
    std::shared_ptr<Trash> trash;
    std::string destinationName;
    std::string infoName;
    struct stat target {}; // what a link leads to, the item itself otherwise

    void release() const { ::unlinkat(trash->info.get(), infoName.c_str(), 0); }
    bool moveToTrash() const {
        return ::renameat2(folder.fd(), name.c_str(), trash->files.get(), destinationName.c_str(),
                           RENAME_NOREPLACE) == 0;
    }
    void moveBack() const {
        ::renameat2(trash->files.get(), destinationName.c_str(), folder.fd(), name.c_str(), RENAME_NOREPLACE);
    }
};

struct Refusal {
    std::string reason;
};

std::variant<Prepared, Refusal> prepare(const Move& move, const User& user, const Home& home) {
    const auto source = components(move.source);
    const auto destination = components(move.destination);
    if (!source || source->empty() || !destination || destination->empty()) {
        return Refusal{"invalid path"};
    }
    Prepared prepared;
    prepared.name = source->back();
    prepared.destinationName = destination->back();
    const std::vector<std::string> sourceFolder(source->begin(), source->end() - 1);
    if (move.kind != Kind::data && !endsWithApp(prepared.name)) {
        return Refusal{"not an application"};
    }
    prepared.folder = openSourceFolder(move, sourceFolder, user);
    if (!prepared.folder.valid()) {
        return Refusal{"source not allowed"};
    }
    // A rename cannot leave its file system: the home Trash when it lies on
    // the source's mount, else that mount's own Trash, but never one at the
    // top of the home's file system ("/" itself when the home lies there).
    // Mounts are told apart by their id, so a bind mount the administrator
    // made inside an application counts as another file system.
    const unsigned long long mount = prepared.folder.mounts.back();
    if (home.trash && home.trash->mount == mount) {
        prepared.trash = home.trash;
    } else if (!home.mount || *home.mount == mount) {
        return Refusal{home.trash ? "home Trash on another file system" : "home Trash not usable"};
    } else {
        prepared.trash = openTopTrash(prepared.folder, user, join(*destination, destination->size() - 1));
    }
    if (!prepared.trash || join(*destination, destination->size() - 1) != prepared.trash->filesPath ||
        prepared.destinationName.size() > 200) {
        return Refusal{"destination not allowed"};
    }
    struct stat info {};
    if (::fstatat(prepared.folder.fd(), prepared.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return Refusal{std::strerror(errno)};
    }
    const bool allowed = move.kind == Kind::link          ? S_ISLNK(info.st_mode)
                         : move.kind == Kind::application ? S_ISDIR(info.st_mode)
                                                          : !S_ISLNK(info.st_mode);
    if (!allowed) {
        return Refusal{"source not allowed"};
    }
    prepared.target = info;
    if (move.kind == Kind::link &&
        ::fstatat(prepared.folder.fd(), prepared.name.c_str(), &prepared.target, 0) != 0) {
        return Refusal{"link leads nowhere"};
    }
    // The info file claims the name; the move never replaces anything.
    prepared.infoName = prepared.destinationName + ".trashinfo";
    const int infoFd = ::openat(prepared.trash->info.get(), prepared.infoName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (infoFd < 0) {
        return Refusal{errno == EEXIST ? "destination exists" : std::strerror(errno)};
    }
    // A top-folder Trash records the path relative to its top folder.
    const std::string& top = prepared.trash->top;
    const std::string original =
        top.empty() ? move.source : move.source.substr(top == "/" ? 1 : top.size() + 1);
    const bool written = TrashNaming::writeTrashInfo(infoFd, original, std::time(nullptr));
    ::fchown(infoFd, user.uid, user.gid);
    ::close(infoFd);
    if (!written) {
        prepared.release();
        return Refusal{"trash information not written"};
    }
    return prepared;
}

// Moves request.moves[first, end): one move, or an application and the
// links to it, which go together or not at all.
void performGroup(const Request& request, std::size_t first, std::size_t end, const User& user,
                  const Home& home, std::vector<std::string>& lines) {
    const auto failAll = [&](const std::string& reason) {
        for (std::size_t i = first; i < end; ++i) {
            lines[i] = fail(i, reason);
        }
    };
    std::vector<Prepared> group;
    const auto releaseAll = [&group] {
        for (const Prepared& prepared : group) {
            prepared.release();
        }
    };
    for (std::size_t i = first; i < end; ++i) {
        auto prepared = prepare(request.moves[i], user, home);
        if (auto* refusal = std::get_if<Refusal>(&prepared)) {
            releaseAll();
            failAll(refusal->reason);
            return;
        }
        group.push_back(std::move(std::get<Prepared>(prepared)));
        const struct stat& app = group.front().target;
        if (i > first &&
            (group.back().target.st_dev != app.st_dev || group.back().target.st_ino != app.st_ino)) {
            releaseAll();
            failAll("link leads elsewhere");
            return;
        }
    }
    for (std::size_t moved = 0; moved < group.size(); ++moved) {
        if (!group[moved].moveToTrash()) {
            const int code = errno;
            while (moved > 0) {
                group[--moved].moveBack();
            }
            releaseAll();
            failAll(code == EEXIST ? "destination exists" : std::strerror(code));
            return;
        }
    }
    const Prepared& item = group.front();
    struct stat info {};
    if (::fstatat(item.trash->files.get(), item.destinationName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        giveToUser(item.trash->files.get(), item.destinationName, user, info.st_dev, 0);
    }
    for (std::size_t i = first; i < end; ++i) {
        lines[i] = "OK " + std::to_string(i);
    }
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
    if (fields.empty() || fields[0] != requestVersion || (fields.size() - 1) % 3 != 0) {
        return std::nullopt;
    }
    Request request;
    for (std::size_t i = 1; i < fields.size(); i += 3) {
        Kind kind;
        if (fields[i] == "app") {
            kind = Kind::application;
        } else if (fields[i] == "link") {
            kind = Kind::link;
        } else if (fields[i] == "data") {
            kind = Kind::data;
        } else {
            return std::nullopt;
        }
        if (kind == Kind::link && (request.moves.empty() || request.moves.back().kind == Kind::data)) {
            return std::nullopt; // a link goes with the application before it
        }
        request.moves.push_back({kind, fields[i + 1], fields[i + 2]});
    }
    return request;
}

std::optional<User> currentUser() {
    uid_t uid = ::getuid();
    if (const char* pkexecUid = std::getenv("PKEXEC_UID"); pkexecUid && *pkexecUid) {
        char* end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(pkexecUid, &end, 10);
        if (errno != 0 || *end != '\0' || value > 0xFFFFFFFEul) {
            return std::nullopt;
        }
        uid = uid_t(value);
    }
    const passwd* entry = ::getpwuid(uid);
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') {
        return std::nullopt;
    }
    std::string home = entry->pw_dir;
    std::string root;
#ifdef MOSARO_UNINSTALL_HELPER_TEST_BUILD
    // The build for tests only: a temporary home and system root.
    if (const char* testHome = std::getenv("HOME"); testHome && testHome[0] == '/') {
        home = testHome;
    }
    if (const char* testRoot = std::getenv("MOSARO_SYSTEM_ROOT"); testRoot && testRoot[0] == '/') {
        root = testRoot;
    }
#endif
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    while (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    return User{uid,
                entry->pw_gid,
                home,
                home + "/.local/share/Trash",
                root + "/Applications",
                home + "/Applications"};
}

bool isHomeTrashPath(const std::string& path) {
    const auto parts = components(path);
    return parts && parts->size() > 1 && parts->back() == "Trash";
}

std::vector<std::string> performMoves(const Request& givenRequest, const User& givenUser) {
    // A link on the way to the home (such as /home leading to /data/home) is
    // followed once, here; below the resolved home every path is checked as
    // any other, no link followed.
    User user = givenUser;
    Request request = givenRequest;
    if (char* resolved = ::realpath(givenUser.home.c_str(), nullptr)) {
        user.home = resolved;
        std::free(resolved);
        const auto resolve = [&](std::string& path) {
            path = underResolvedHome(path, givenUser.home, user.home);
        };
        resolve(user.trash);
        resolve(user.userApplications);
        for (Move& move : request.moves) {
            resolve(move.source);
            resolve(move.destination);
        }
    }
    Home home{openHomeTrash(user), std::nullopt};
    if (const auto parts = components(user.home)) {
        if (const OpenedPath folder = openFolder(*parts); folder.valid()) {
            home.mount = folder.mounts.back();
        }
    }
    std::vector<std::string> lines(request.moves.size());
    for (std::size_t first = 0; first < request.moves.size();) {
        std::size_t end = first + 1;
        if (request.moves[first].kind == Kind::application) {
            while (end < request.moves.size() && request.moves[end].kind == Kind::link) {
                ++end;
            }
        }
        performGroup(request, first, end, user, home, lines);
        first = end;
    }
    return lines;
}

} // namespace mosaro::uninstall_helper
