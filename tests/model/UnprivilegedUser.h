#pragma once

// File permissions as an ordinary user meets them, also when the tests run
// as root (who may write anything): for the scope's lifetime the process's
// effective user and group (on every thread) are nobody's, without
// supplementary groups. The saved user stays root, so the scope can go back.
// What the code under test must reach has to be open to that user:
// handOver gives it a folder, openToEveryone lets it through one.

#include <QString>

#include <sys/types.h>

#include <vector>

namespace mosaro::test {

class UnprivilegedUser {
public:
    static constexpr uid_t userId = 65534;
    static constexpr gid_t groupId = 65534;

    UnprivilegedUser();
    ~UnprivilegedUser();
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

    // Gives path and everything below it to the user the scope runs as
    // (nothing to do when the tests do not run as root).
    static void handOver(const QString& path);
    // Lets everyone through the folder (a temporary folder is the owner's only).
    static void openToEveryone(const QString& folder);
    static void setMode(const QString& path, mode_t mode);

private:
    bool active_;
    gid_t group_;
    std::vector<gid_t> groups_;
};

} // namespace mosaro::test
