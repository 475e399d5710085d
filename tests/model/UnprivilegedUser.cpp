/*
 * Swaps the process's effective ids for an ordinary user's in the constructor and puts root's back
 * in the destructor. Supplementary groups and gid are dropped before the uid, since changing them
 * needs root's privilege. If the process did not start as root, nothing changes in either
 * direction.
 */
#include "UnprivilegedUser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mosaro::test {

UnprivilegedUser::UnprivilegedUser() : active_(::geteuid() == 0), group_(::getegid()) {
    if (!active_) {
        return; // already an ordinary user
    }
    groups_.resize(std::size_t(std::max(0, ::getgroups(0, nullptr))));
    if (!groups_.empty() && ::getgroups(int(groups_.size()), groups_.data()) < 0) {
        groups_.clear();
    }
    // glibc changes these on every thread of the process.
    if (::setgroups(0, nullptr) != 0 || ::setegid(groupId) != 0 || ::seteuid(userId) != 0) {
        ADD_FAILURE() << "could not become an ordinary user: " << std::strerror(errno);
    }
}

UnprivilegedUser::~UnprivilegedUser() {
    if (!active_) {
        return;
    }
    // The uid has to come first: without root's effective uid the other two calls would be
    // refused.
    if (::seteuid(0) != 0 || ::setegid(group_) != 0 || ::setgroups(groups_.size(), groups_.data()) != 0) {
        ADD_FAILURE() << "could not become root again: " << std::strerror(errno);
    }
}

void UnprivilegedUser::handOver(const QString& path) {
    // Inside a scope the effective uid is no longer 0, so call this before creating one.
    if (::geteuid() != 0) {
        return;
    }
    auto give = [](const QString& p) {
        // lchown changes a symbolic link itself, not its target.
        EXPECT_EQ(::lchown(QFile::encodeName(p).constData(), userId, groupId), 0) << p.toStdString();
    };
    give(path);
    QDirIterator it(path, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        give(it.next());
    }
}

void UnprivilegedUser::openToEveryone(const QString& folder) {
    setMode(folder, 0755);
}

void UnprivilegedUser::setMode(const QString& path, mode_t mode) {
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0)
        << path.toStdString() << ": " << std::strerror(errno);
}

} // namespace mosaro::test
