#include "platform/RegularFile.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace mosaro;

namespace {

void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

// Only the newest files of the one base go beyond the few kept, with their
// journals; other bases, other names, folders and links stay.
TEST(RegularFile, DatedCopiesBeyondTheNewestFewArePruned) {
    QTemporaryDir dir;
    const QString base = dir.filePath("db-before-ai-undo");
    const QDateTime start(QDate(2026, 1, 2), QTime(3, 4, 5));
    QStringList dated;
    for (int day = 0; day < 7; ++day) {
        dated << RegularFile::datedName(base, start.addDays(day));
        write(dated.last(), "copy " + QByteArray::number(day));
    }
    // The second copy of the newest second, and a journal of the oldest.
    dated << RegularFile::datedName(base, start.addDays(6), 2);
    write(dated.last(), "copy 6b");
    write(dated[0] + "-journal", "journal");
    // Not of this base, or not a dated copy: never removed.
    const QString other = RegularFile::datedName(dir.filePath("db-grid"), start);
    write(other, "grid");
    write(dir.filePath("db"), "layout");
    write(base + "-notes", "mine");
    // Only begins like a dated copy, and looks the oldest of all.
    const QString notes = RegularFile::datedName(base, start.addDays(-3)) + "-notes";
    write(notes, "mine too");
    test::TempEnvironment::setModified(notes, start.addYears(-1));
    QDir().mkpath(RegularFile::datedName(base, start.addDays(-1)));
    QFile::link(dir.filePath("db"), RegularFile::datedName(base, start.addDays(-2)));

    EXPECT_EQ(RegularFile::pruneDatedNames(base), 3);

    for (int i = 0; i < dated.size(); ++i) {
        const bool newest = i >= 3;
        EXPECT_EQ(QFileInfo::exists(dated[i]), newest) << dated[i].toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dated[0] + "-journal"));
    EXPECT_EQ(bytesOf(other), "grid");
    EXPECT_EQ(bytesOf(dir.filePath("db")), "layout");
    EXPECT_EQ(bytesOf(base + "-notes"), "mine");
    EXPECT_EQ(bytesOf(notes), "mine too");
    EXPECT_TRUE(QFileInfo(RegularFile::datedName(base, start.addDays(-1))).isDir());
    EXPECT_TRUE(QFileInfo(RegularFile::datedName(base, start.addDays(-2))).isSymLink());
    EXPECT_EQ(RegularFile::pruneDatedNames(base), 0) << "nothing more to go";
}

// Moving aside keeps the newest few of that name, the one just moved among
// them.
TEST(RegularFile, MovingAsideKeepsTheNewestFew) {
    QTemporaryDir dir;
    const QString path = dir.filePath("db.aisnapshot");
    const QDateTime old(QDate(2020, 5, 6), QTime(7, 8, 9));
    for (int day = 0; day < RegularFile::keptDatedNames; ++day) {
        write(RegularFile::datedName(path + "-unused", old.addDays(day)), "older");
    }
    write(path, "the latest");
    const std::optional<QString> aside = RegularFile::moveAside(path, "-unused");
    ASSERT_TRUE(aside);
    EXPECT_EQ(bytesOf(*aside), "the latest");
    EXPECT_FALSE(QFileInfo::exists(RegularFile::datedName(path + "-unused", old)));
    EXPECT_EQ(entriesOf(dir.path()).size(), RegularFile::keptDatedNames);
}

// Copies go oldest first by their own time, whatever their names say: the
// clock that stamped them may have gone back since (a change of time zone or
// daylight saving time). The copy just made stays, however old its file is.
TEST(RegularFile, DatedCopiesGoByTheirFilesTimeAndTheNewOneStays) {
    const struct {
        const char* name;
        std::optional<QDateTime> movedFileTime;
    } cases[] = {
        {"a file written now", std::nullopt},
        {"a file older than every copy", QDateTime(QDate(2010, 1, 1), QTime(0, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("db");
        const QString base = path + "-replaced";
        // Stamped ahead of this clock, the latest stamp on the oldest file.
        const QDateTime stamped(QDate(2090, 1, 1), QTime(12, 0));
        const QDateTime written(QDate(2020, 1, 1), QTime(12, 0));
        QStringList copies;
        for (int day = 0; day < RegularFile::keptDatedNames; ++day) {
            copies << RegularFile::datedName(base, stamped.addDays(day));
            write(copies.last(), "copy " + QByteArray::number(day));
            test::TempEnvironment::setModified(copies.last(),
                                               written.addDays(RegularFile::keptDatedNames - day));
        }
        write(path, "the layout");
        if (c.movedFileTime) {
            test::TempEnvironment::setModified(path, *c.movedFileTime);
        }

        const std::optional<QString> aside = RegularFile::moveToDatedName(path, base);
        ASSERT_TRUE(aside);
        EXPECT_EQ(bytesOf(*aside), "the layout");
        for (int day = 0; day < copies.size(); ++day) {
            const bool oldest = day == copies.size() - 1;
            EXPECT_NE(QFileInfo::exists(copies[day]), oldest) << copies[day].toStdString();
        }
        EXPECT_EQ(entriesOf(dir.path()).size(), RegularFile::keptDatedNames);
    }
}

// A dated name handed out to be shown or logged stays while this process
// runs, however many copies come after it and however old its file is.
TEST(RegularFile, ACopyNamedInAMessageOutlivesLaterPrunes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("db.aisnapshot");
    const QString base = path + "-unused";
    write(path, "named");
    const std::optional<QString> named = RegularFile::moveAside(path, "-unused");
    ASSERT_TRUE(named);
    test::TempEnvironment::setModified(*named, QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    const QDateTime later(QDate(2020, 1, 1), QTime(0, 0));
    QStringList others;
    for (int day = 0; day <= RegularFile::keptDatedNames; ++day) {
        others << RegularFile::datedName(base, later.addDays(day));
        write(others.last(), "other");
        test::TempEnvironment::setModified(others.last(), later.addDays(day));
        RegularFile::pruneDatedNames(base);
    }
    EXPECT_EQ(bytesOf(*named), "named");
    EXPECT_FALSE(QFileInfo::exists(others[0]));
    EXPECT_FALSE(QFileInfo::exists(others[1]));
    EXPECT_EQ(entriesOf(dir.path()).size(), RegularFile::keptDatedNames);
}

// The sync helpers report the system's own answer: fsync refuses a device
// with EINVAL, a missing file is ENOENT, and a rename that cannot happen
// leaves both names as they were.
TEST(RegularFile, SyncingAndRenamingReportTheSystemsAnswer) {
    QTemporaryDir dir;
    const QString file = dir.filePath("file");
    write(file, "content");
    const struct {
        const char* path;
        int expected;
    } syncs[] = {{"file", 0}, {"/dev/null", EINVAL}, {"missing", ENOENT}};
    for (const auto& c : syncs) {
        SCOPED_TRACE(c.path);
        const QString path = c.path[0] == '/' ? QString(c.path) : dir.filePath(c.path);
        EXPECT_EQ(RegularFile::syncContent(path), c.expected);
    }

    const QString taken = dir.filePath("taken");
    write(taken, "there");
    EXPECT_EQ(RegularFile::moveIfFree(file, taken), EEXIST);
    EXPECT_EQ(RegularFile::moveIfFree(dir.filePath("missing"), dir.filePath("free")), ENOENT);
    EXPECT_EQ(RegularFile::renameOver(dir.filePath("missing"), taken), ENOENT);
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"file", "taken"}));
    EXPECT_EQ(bytesOf(taken), "there");

    EXPECT_EQ(RegularFile::moveIfFree(file, dir.filePath("free")), 0);
    EXPECT_EQ(RegularFile::renameOver(dir.filePath("free"), taken), 0);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"taken"});
    EXPECT_EQ(bytesOf(taken), "content");
}

// A copy replaces the file whole, keeps its permissions, and a source that
// cannot be read leaves it as it was.
TEST(RegularFile, ReplacingWithACopy) {
    QTemporaryDir dir;
    const QString target = dir.filePath("saved.mosa");
    const QString source = dir.filePath("source");
    write(target, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    QByteArray big(3 << 20, 'x');
    big[12345] = 'y';
    write(source, big);

    QString error;
    ASSERT_TRUE(RegularFile::replaceWithCopyOf(target, source, &error)) << error.toStdString();
    EXPECT_EQ(bytesOf(target), big);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    for (const QString& unreadable : {dir.filePath("missing"), dir.path()}) {
        EXPECT_FALSE(RegularFile::replaceWithCopyOf(target, unreadable, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(bytesOf(target), big);
    }
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"saved.mosa", "source"})) << "no file left half written";
}
