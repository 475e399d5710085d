#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
