/*
 * Lets tests start "applications" without starting any, and then check what was asked and in which
 * order. A LaunchScope installs the fakes as the shared instances, and because workspace and shell
 * write to the same journal, the order between hiding, opening and activating can be compared
 * directly. The database helpers create rows and read their open counters back through the same
 * LaunchpadDB. LogCapture collects Qt messages while it exists, and the launch log functions read
 * a file that another process may still be writing.
 */
#pragma once

// Stand-ins for launching and icon tests: a workspace and a shell that record
// what they are asked, in one shared journal, a layout database with the two
// tables these tests touch, and a log capture.

#include "model/LaunchpadDB.h"
#include "platform/Workspace.h"
#include "shell/AnalyticsService.h"
#include "shell/ShellBridge.h"
#include "support/RecordingAnalytics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QStringList>
#include <QThread>

#include <SQLiteCpp/Statement.h>

#include <memory>
#include <mutex>
#include <vector>

namespace mosaro::test {

using Journal = std::shared_ptr<QStringList>;

// Both paths are made from the bundle id: "a.b" gives /Applications/a.b.app and, inside it,
// Contents/MacOS/run. They are plain text and nothing has to exist there.
inline RunningApplication runningApp(qint64 pid, const QString& bundleId) {
    return RunningApplication{pid, bundleId, QStringLiteral("/Applications/%1.app").arg(bundleId),
                              QStringLiteral("/Applications/%1.app/Contents/MacOS/run").arg(bundleId)};
}

// Tests fill the public fields to decide the answers. Only actions, open and activate, go to the
// journal; lookups are kept in separate lists and a counter, so extra queries do not disturb a
// comparison of the journal.
class FakeWorkspace : public Workspace {
public:
    explicit FakeWorkspace(Journal journal) : journal_(std::move(journal)) {}

    QHash<QString, QString> installed; // bundle id -> bundle path
    QHash<QString, QImage> icons;      // path -> icon
    std::vector<RunningApplication> running;
    bool refuseOpen = false;

    QStringList urlRequests;
    QStringList iconRequests;
    int runningQueries = 0;

    bool openApplication(const QString& bundlePath, QString* error) override {
        // Written before the refusal is decided, so a refused open leaves a journal line as well.
        journal_->append(QStringLiteral("open ") + bundlePath);
        if (refuseOpen) {
            // Callers may pass null when they do not want the reason.
            if (error) {
                *error = QStringLiteral("refused");
            }
            return false;
        }
        return true;
    }
    std::optional<QString> urlForApplication(const QString& bundleId) override {
        urlRequests.append(bundleId);
        auto it = installed.constFind(bundleId);
        // An id that is not in the map gives no value, which is different from an installed app
        // with an empty path.
        return it == installed.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QImage iconForFile(const QString& path) override {
        iconRequests.append(path);
        // A path without an entry gives a null image.
        return icons.value(path);
    }
    std::vector<RunningApplication> runningApplications() override {
        ++runningQueries;
        return running;
    }
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    void activate(const RunningApplication& app) override {
        // An app without a bundle id leaves an empty place, so for process 42 the line is
        // "activate", two spaces and "42".
        journal_->append(QStringLiteral("activate %1 %2")
                             .arg(app.bundleIdentifier.value_or(QString()))
                             .arg(app.processId));
    }

private:
    Journal journal_;
};

// Answers from the two fields a test sets, and notes each hide as trigger and reactivate flag, for
// example "hide key true".
class RecordingShell : public ShellBridge {
public:
    explicit RecordingShell(Journal journal) : journal_(std::move(journal)) {}

    std::optional<RunningApplication> previous;
    std::optional<RunningApplication> lastExternal;

    std::optional<RunningApplication> previousApp() const override { return previous; }
    std::optional<RunningApplication> lastExternalApp() const override { return lastExternal; }
    void hideWindow(const QString& trigger, bool reactivate) override {
        journal_->append(QStringLiteral("hide %1 %2").arg(trigger, reactivate ? "true" : "false"));
        // After a hide, previousApp() has no value, so code that wants to return to that app must
        // read it beforehand. lastExternal is left alone.
        previous.reset(); // as the shell does
    }

private:
    Journal journal_;
};

// Installs the fakes (or only the shell and analytics, keeping the system
// workspace) for one test.
class LaunchScope {
public:
    // With false, workspace stays null, so such a test must not touch it.
    explicit LaunchScope(bool fakeWorkspace = true)
        : journal(std::make_shared<QStringList>()), shell(std::make_shared<RecordingShell>(journal)),
          analytics(std::make_shared<RecordingAnalytics>()) {
        if (fakeWorkspace) {
            workspace = std::make_shared<FakeWorkspace>(journal);
            Workspace::setShared(workspace);
        }
        ShellBridge::setShared(shell);
        AnalyticsService::shared().setClient(analytics);
    }
    ~LaunchScope() {
        // All three shared instances are reset to null, not to what was set before, so scopes
        // should not be nested: the inner one would also remove the fakes of the outer one. The
        // members still hold the fakes while this runs.
        Workspace::setShared(nullptr);
        ShellBridge::setShared(nullptr);
        AnalyticsService::shared().setClient(nullptr);
    }

    // Must stay the first member. Members are initialized in the order of declaration, and the
    // shell is built from the journal.
    Journal journal;
    std::shared_ptr<FakeWorkspace> workspace;
    std::shared_ptr<RecordingShell> shell;
    std::shared_ptr<RecordingAnalytics> analytics;
};

// A layout database with the items and custom_icons tables.
inline std::shared_ptr<LaunchpadDB> makeLayoutDb(const QString& path) {
    // The tables are created without IF NOT EXISTS, so path must lead to a database that does not
    // have them yet; otherwise exec throws.
    auto db = LaunchpadDB::open(path);
    db->withConnection([](SQLite::Database& c) {
        c.exec(
            "CREATE TABLE items (rowid INTEGER PRIMARY KEY, uuid VARCHAR, flags INTEGER, type INTEGER, "
            "parent_id INTEGER NOT NULL, ordering INTEGER, added_at REAL, open_count INTEGER NOT NULL "
            "DEFAULT 0, last_opened_at REAL); "
            "CREATE TABLE custom_icons (app_path VARCHAR PRIMARY KEY, icon_data BLOB, icon_data_mini BLOB);");
    });
    return db;
}

inline void addItemRow(LaunchpadDB& db, const QString& uuid) {
    db.withConnection([&](SQLite::Database& c) {
        // open_count and last_opened_at are left out, so a new row starts with 0 and NULL. uuid
        // has no unique constraint, so adding the same one twice makes two rows.
        SQLite::Statement s(c, "INSERT INTO items (uuid, type, parent_id, ordering) VALUES (?, 4, 1, 0)");
        s.bind(1, uuid.toStdString());
        s.exec();
    });
}

// An openCount of -1 means that no row was found, while 0 is a row that has not been opened.
// lastOpenedAt is empty in both cases unless a time was stored.
struct OpenRow {
    qint64 openCount = -1;
    std::optional<double> lastOpenedAt;
};
inline OpenRow openRow(LaunchpadDB& db, const QString& uuid) {
    return db.withConnection([&](SQLite::Database& c) {
        SQLite::Statement s(c, "SELECT open_count, last_opened_at FROM items WHERE uuid = ?");
        s.bind(1, uuid.toStdString());
        OpenRow row;
        if (s.executeStep()) {
            row.openCount = s.getColumn(0).getInt64();
            // SQLite converts NULL to 0.0 when asked for a double, which would look like a real
            // time, so NULL is tested first.
            if (!s.getColumn(1).isNull()) {
                row.lastOpenedAt = s.getColumn(1).getDouble();
            }
        }
        return row;
    });
}

// Every message while it lives, with debug output of our categories on.
class LogCapture {
public:
    struct Line {
        QString category;
        QtMsgType type;
        QString message;
    };

    LogCapture() {
        std::lock_guard lock(mutex());
        // Set before the handler is installed, so there is already an object to receive the first
        // message. There is one slot for the whole process, so keep only one capture alive at a
        // time.
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
        QLoggingCategory::setFilterRules(QStringLiteral("Mosaro.*.debug=true"));
    }
    ~LogCapture() {
        QLoggingCategory::setFilterRules(QString());
        // The old handler comes back before the slot is cleared. A call to handle() still under
        // way on another thread then waits for the lock and finds either a live object or null.
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex());
        current() = nullptr;
    }

    // Returns a copy made under the lock, so callers can loop over it while other threads go on
    // logging. has() and messages() both rely on this.
    std::vector<Line> lines() const {
        std::lock_guard lock(mutex());
        return lines_;
    }
    // Whether a message was written with this category and level.
    bool has(const QString& category, QtMsgType type, const QString& message) const {
        for (const Line& line : lines()) {
            if (line.category == category && line.type == type && line.message == message) {
                return true;
            }
        }
        return false;
    }
    QStringList messages(const QString& category) const {
        QStringList out;
        for (const Line& line : lines()) {
            if (line.category == category) {
                out.append(line.message);
            }
        }
        return out;
    }

private:
    // A static inside a function gives this header one shared mutex without a definition in a
    // source file; current() works the same way.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    // Qt takes a plain function with no object attached, so the capture is found through
    // current(). Messages are not passed on to the previous handler and do not appear in the test
    // output.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        std::lock_guard lock(mutex());
        if (current()) {
            current()->lines_.push_back({QString::fromLatin1(context.category), type, message});
        }
    }

    QtMessageHandler previous_ = nullptr;
    std::vector<Line> lines_;
};

// Lines of a launch log; waits (for another process) until one starts with
// prefix or 10 s have passed.
inline QStringList launchLogLines(const QString& path) {
    // Reads once, without waiting. A file that cannot be opened gives an empty list, just like an
    // empty file, so polling can begin before the other process has created it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
inline bool waitForLaunchLine(const QString& path, const QString& prefix) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        for (const QString& line : launchLogLines(path)) {
            // The added space makes the prefix match a whole first word: "open" finds "open x" but
            // not "opened x", nor a line that is only "open".
            if (line.startsWith(prefix + QLatin1Char(' '))) {
                return true;
            }
        }
        // Keeps this process's own events running during the wait, and the short sleep stops the
        // loop from using a full core. The file is read before the first sleep, so a line already
        // there returns at once.
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return false;
}

} // namespace mosaro::test
