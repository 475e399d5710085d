#pragma once

// A system root with Applications, System/Applications and a home with its
// Library folders; a grid over it; a workspace whose running applications
// and bundle lookups the test sets; and a way to run code as an ordinary
// user (the tests themselves run as root).

#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "platform/Workspace.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mosaro::test {

inline constexpr uid_t nobodyUid = 65534;
inline constexpr gid_t nobodyGid = 65534;

class FakeWorkspace : public Workspace {
public:
    std::vector<RunningApplication> running;
    QMap<QString, QString> bundles; // bundle id -> path
    std::vector<RunningApplication> runningApplications() override { return running; }
    std::optional<QString> urlForApplication(const QString& id) override {
        if (const auto it = bundles.constFind(id); it != bundles.constEnd()) {
            return *it;
        }
        return std::nullopt;
    }
};

// Runs fn on a thread whose user and group are those given, as an
// unprivileged process would (the raw system calls change only that thread).
inline void runAs(uid_t uid, gid_t gid, const std::function<void()>& fn) {
    std::thread worker([&] {
        ASSERT_EQ(::syscall(SYS_setgroups, 0, nullptr), 0);
        ASSERT_EQ(::syscall(SYS_setresgid, gid, gid, gid), 0);
        ASSERT_EQ(::syscall(SYS_setresuid, uid, uid, uid), 0);
        fn();
    });
    worker.join();
}

// Sets or clears inode flags; false where the file system has none.
inline bool setInodeFlags(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// Inode flags for a scope; cleared again so that the temporary tree can go.
struct InodeFlags {
    QString path;
    bool set;
    InodeFlags(QString p, int flags) : path(std::move(p)), set(setInodeFlags(path, flags)) {}
    ~InodeFlags() { setInodeFlags(path, 0); }
    InodeFlags(const InodeFlags&) = delete;
    InodeFlags& operator=(const InodeFlags&) = delete;
};

// A small empty file system mounted at path (mode 0755) for the scope;
// mounted is false where the machine allows no mount.
struct ScratchMount {
    QByteArray path;
    bool mounted;
    explicit ScratchMount(const QString& at)
        : path(QFile::encodeName(at)),
          mounted(::mount("scratch", path.constData(), "tmpfs", 0, "size=8m,mode=0755") == 0) {}
    ~ScratchMount() {
        if (mounted) {
            ::umount2(path.constData(), MNT_DETACH);
        }
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
};

// A sticky, shared ".Trash" at the top of another file system, and in it
// what each case leaves where the user's folder "$uid" would be.
struct SharedTrashCase {
    const char* name;
    mode_t sharedMode;
    std::function<void(const QString& own)> makeOwn; // own: ".Trash/$uid"
    bool shared;                                     // whether the user's folder in ".Trash" serves
    bool namedShared = shared;                       // whether it is named before anything is made
};

inline const std::vector<SharedTrashCase>& sharedTrashCases() {
    static const std::vector<SharedTrashCase> cases = {
        {"the folder there is another user's", 01777,
         [](const QString& own) {
             QDir().mkpath(own);
             ::chmod(QFile::encodeName(own).constData(), 0777);
         },
         false},
        {"the folder there is a link to one of the user's own", 01777,
         [](const QString& own) {
             const QString elsewhere = QFileInfo(QFileInfo(own).path()).path() + QStringLiteral("/elsewhere");
             QDir().mkpath(elsewhere);
             ASSERT_EQ(::chown(QFile::encodeName(elsewhere).constData(), nobodyUid, nobodyGid), 0);
             ASSERT_TRUE(QFile::link(elsewhere, own));
         },
         false},
        {"the folder cannot be made there", 01755, [](const QString&) {}, false},
        {"the folder is made there", 01777, [](const QString&) {}, true},
        {"the folder there is the user's own", 01777,
         [](const QString& own) {
             QDir().mkpath(own);
             ASSERT_EQ(::chown(QFile::encodeName(own).constData(), nobodyUid, nobodyGid), 0);
             ::chmod(QFile::encodeName(own).constData(), 0700);
         },
         true},
    };
    return cases;
}

inline void writeInfoPlist(const QString& bundle, const QMap<QString, QString>& keys) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        xml += "<key>" + it.key().toUtf8() + "</key><string>" + it.value().toHtmlEscaped().toUtf8() +
               "</string>\n";
    }
    xml += "</dict></plist>\n";
    TempEnvironment::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), xml);
}

class UninstallTest : public ::testing::Test {
public:
    UninstallTest()
        : xdgData_("XDG_DATA_HOME", QFile::encodeName(env.home() + QStringLiteral("/.local/share"))) {
        workspace = std::make_shared<FakeWorkspace>();
        Workspace::setShared(workspace);
        QDir().mkpath(applications());
        QDir().mkpath(env.systemRoot() + QStringLiteral("/System/Applications"));
        root = LaunchpadRoot::create();
        page = root->addPage();
    }
    ~UninstallTest() override { Workspace::setShared(nullptr); }

    QString applications() const { return env.systemRoot() + QStringLiteral("/Applications"); }
    QString library() const { return env.home() + QStringLiteral("/Library"); }
    QString trashFiles() const { return env.home() + QStringLiteral("/.local/share/Trash/files"); }
    QString trashInfo() const { return env.home() + QStringLiteral("/.local/share/Trash/info"); }

    // A bundle with an Info.plist; returns its path.
    QString makeBundle(const QString& path, const QString& bundleId, QMap<QString, QString> keys = {}) {
        if (!bundleId.isEmpty()) {
            keys.insert(QStringLiteral("CFBundleIdentifier"), bundleId);
        }
        writeInfoPlist(path, keys);
        return path;
    }

    // An application item on the page; returns its id.
    qint64 addApp(const QString& title, const std::optional<QString>& bundleId,
                  const std::optional<QString>& path) {
        MosaroAppNode node(0, title, QStringLiteral("uuid-") + title);
        node.bundleId = bundleId;
        node.customPath = path;
        const ItemPtr stored = root->insertItemCopy(node);
        EXPECT_TRUE(stored);
        return stored ? stored->id : -1;
    }

    // Lets an ordinary user walk every folder of the fixture.
    void openUpFixture() {
        for (const QString& top : {env.systemRoot(), env.home()}) {
            ::chmod(QFile::encodeName(top).constData(), 0755);
        }
    }

    TempEnvironment env;
    ScopedEnvironmentVariable xdgData_;
    std::shared_ptr<FakeWorkspace> workspace;
    RootPtr root;
    PagePtr page;
};

} // namespace mosaro::test
