/*
 * Exercises UserDefaults against real files in temporary folders, from a plain write and reload to
 * files that cannot be read as property lists. The tests write through the setters and then check
 * the result from outside: with a second object on the same path, with PropertyList::readFile, or
 * by listing what lies beside the file. Change notifications travel through the process-wide
 * NotificationCenter, and one observer reads the values back while being told. RegularFile also
 * holds state across objects, so the test that imitates several starts resets it before each one.
 */
#include "platform/UserDefaults.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "platform/UserDefaultsChange.h"
#include "support/OddPropertyLists.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <sys/stat.h>

using namespace mosaro;

TEST(UserDefaults, EveryWriteReachesTheFileAndTypesSurviveAReload) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Library/Preferences/test.plist");
    {
        // The scope ends this object before the second one opens the same path. The folders
        // Library/Preferences do not exist in a fresh temporary folder, so the first write also
        // has to create them.
        UserDefaults d(path);
        d.setInteger("MAX_ROWS", 6);
        d.setDouble("PreferredIconSize", 96.0);
        d.setBool("ShowAppLabels", false);
        d.setObject("WindowMode", QStringLiteral("window"));
        d.setObject("AppLabelColor", QByteArray("bytes"));
        // Stored first and then removed, so the reload shows that a removal reaches the file as
        // well as an addition.
        d.setObject("Gone", QStringLiteral("x"));
        d.remove("Gone");
        EXPECT_TRUE(d.lastError().isEmpty());
    }
    UserDefaults reloaded(path);
    // Checks the stored type, not just a convertible value: the int 6 comes back as a 64-bit
    // integer, 96.0 stays a double although it is whole, and false does not turn into the number
    // 0.
    EXPECT_EQ(reloaded.object("MAX_ROWS")->metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(reloaded.object("PreferredIconSize")->metaType().id(), QMetaType::Double);
    EXPECT_EQ(reloaded.object("ShowAppLabels")->metaType().id(), QMetaType::Bool);
    EXPECT_EQ(reloaded.object("WindowMode")->metaType().id(), QMetaType::QString);
    EXPECT_EQ(reloaded.object("AppLabelColor")->metaType().id(), QMetaType::QByteArray);
    EXPECT_FALSE(reloaded.contains("Gone"));
    EXPECT_EQ(reloaded.integer("MAX_ROWS"), 6);
}

// Every kind of write is announced with its key, and an observer already
// reads the new value.
TEST(UserDefaults, EveryChangeIsAnnouncedWithItsKeyAfterTheValueIsStored) {
    QTemporaryDir dir;
    UserDefaults d(dir.filePath("test.plist"));
    QObject context;
    QStringList heard;
    NotificationCenter::defaultCenter().addObserver(
        QLatin1String(userDefaultsDidChangeNotification), &context, [&](const Notification& n) {
            // The value is fetched back from d and not taken from the notification. Were the first
            // write announced before it was stored, this would hear "Rows=-" instead of "Rows=6".
            // The dash stands for a key without a value, which keeps it apart from an empty
            // string.
            const QString key = n.userInfo.value("key").toString();
            const auto value = d.object(key);
            heard << key + "=" + (value ? value->toString() : QStringLiteral("-"));
        });
    // The rows run in order on the same d: the last one removes the "Rows" that the first one
    // stored. Setting an invalid QVariant must act as a removal, so it is heard with a dash.
    const struct {
        std::function<void()> write;
        QString heard;
    } writes[] = {
        {[&] { d.setInteger("Rows", 6); }, "Rows=6"},
        {[&] { d.setDouble("Size", 96.5); }, "Size=96.5"},
        {[&] { d.setBool("Labels", true); }, "Labels=true"},
        {[&] { d.setObject("Mosaro.HotkeyString", QStringLiteral("F6")); }, "Mosaro.HotkeyString=F6"},
        {[&] { d.setObject("Mosaro.HotkeyString", QVariant()); }, "Mosaro.HotkeyString=-"},
        {[&] { d.remove("Rows"); }, "Rows=-"},
    };
    for (const auto& w : writes) {
        // Cleared before each write, so the comparison demands exactly one notification; a second
        // one for the same write would make the list too long.
        heard.clear();
        w.write();
        EXPECT_EQ(heard, QStringList{w.heard});
    }
}

TEST(UserDefaults, TypedGettersFollowThePlatformRules) {
    QTemporaryDir dir;
    UserDefaults d(dir.filePath("d.plist"));
    d.setObject("yes", QStringLiteral("YES"));
    d.setObject("textOne", QStringLiteral("1"));
    d.setObject("textNo", QStringLiteral("no"));
    d.setInteger("two", 2);
    d.setDouble("half", 0.5);
    d.setObject("data", QByteArray("x"));
    d.setBool("on", true);
    d.setBool("off", false);

    // The expected answer of each getter for one key. An empty optional in string means that the
    // value has no text form, which differs from empty text.
    struct Case {
        const char* key;
        bool boolean;
        std::optional<QString> string;
        bool hasData;
        qint64 integer;
        double real;
    };
    // The getters do not agree with one another by design of the table: "YES" is true as a boolean
    // but 0 as an integer, and 0.5 is true although its integer part is 0. A missing key gives
    // false, 0 or no value, not an error.
    const Case cases[] = {
        {"yes", true, QStringLiteral("YES"), false, 0, 0},
        {"textOne", true, QStringLiteral("1"), false, 1, 1},
        {"textNo", false, QStringLiteral("no"), false, 0, 0},
        {"two", true, QStringLiteral("2"), false, 2, 2},
        {"half", true, QStringLiteral("0.5"), false, 0, 0.5},
        {"data", false, std::nullopt, true, 0, 0},
        {"missing", false, std::nullopt, false, 0, 0},
        // A yes or no reads as 1 or 0, though it is no number itself.
        {"on", true, QStringLiteral("1"), false, 1, 1},
        {"off", false, QStringLiteral("0"), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d.boolean(c.key), c.boolean);
        EXPECT_EQ(d.string(c.key), c.string);
        EXPECT_EQ(d.data(c.key).has_value(), c.hasData);
        EXPECT_EQ(d.integer(c.key), c.integer);
        EXPECT_EQ(d.real(c.key), c.real);
    }
}

namespace {

// What was moved aside beside path, oldest name first.
QStringList movedAside(const QString& path) {
    const QFileInfo file(path);
    // QDir::System is needed for the odd entries: without it Qt leaves out FIFOs and links to
    // devices, and a file moved aside would seem to be lost.
    return file.dir().entryList({file.fileName() + ".broken-*"},
                                QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    // The marker keeps a file that cannot be opened from passing as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(UserDefaults, EachUnreadableFileIsKeptAsideUnderADatedNameAndNotOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("d.plist");
    // Six unreadable files in a row, within the same second: each is kept,
    // more of them than the dated copies of a layout that are kept.
    const QByteArray contents[] = {"not a property list", "not one either", "nor this",
                                   "nor this one",        "hand edited (",  "and again ("};
    // With six contents this holds while the limit is five or less. A cleanup down to that limit
    // would then lose at least one file and fail the size check below.
    static_assert(std::size(contents) > RegularFile::keptDatedNames);
    for (const QByteArray& content : contents) {
        RegularFile::forgetKeptNames(); // each a start of its own
        // Replaces the good file left by the round before, so every round starts with unreadable
        // content at the same path.
        test::TempEnvironment::writeFile(path, content);
        UserDefaults d(path);
        EXPECT_TRUE(d.keys().isEmpty());
        d.setBool("ShowInDock", true);
        auto fresh = PropertyList::readFile(path);
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(fresh->toMap().value("ShowInDock").toBool());
    }
    const QStringList aside = movedAside(path);
    ASSERT_EQ(aside.size(), qsizetype(std::size(contents))) << aside.join(", ").toStdString();
    QList<QByteArray> kept;
    for (const QString& name : aside) {
        // The optional number at the end lets files moved aside in the same second have different
        // names.
        EXPECT_TRUE(
            QRegularExpression(R"(^d\.plist\.broken-\d{4}-\d{2}-\d{2}-\d{6}(-\d+)?$)").match(name).hasMatch())
            << name.toStdString();
        kept << contentOf(dir.filePath(name));
    }
    // The names sort as text, which need not be the order of writing, so both lists are sorted and
    // only the contents are compared.
    std::sort(kept.begin(), kept.end());
    QList<QByteArray> expected(std::begin(contents), std::end(contents));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}

// A link at the defaults' path is replaced by the written file; whatever it
// pointed to stays as it was, whether it was read through at start or put
// there while the program ran.
TEST(UserDefaults, AWriteReplacesALinkAtThePathAndNeverWritesThroughIt) {
    const struct {
        const char* name;
        QByteArray target;
        bool linkedBeforeStart;
    } cases[] = {
        {"a link to a property list, there at start",
         PropertyList::serialize(QVariantMap{{"MAX_ROWS", qint64(7)}}), true},
        {"a link to another file, made while running", "a file of the user's own\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("d.plist");
        const QString target = dir.filePath("elsewhere");
        test::TempEnvironment::writeFile(target, c.target);
        if (c.linkedBeforeStart) {
            ASSERT_TRUE(QFile::link(target, path));
        }
        UserDefaults d(path);
        // At start the link is read through, giving 7. In the other case nothing is at the path
        // yet, and the missing key reads as 0.
        EXPECT_EQ(d.integer("MAX_ROWS"), c.linkedBeforeStart ? 7 : 0);
        if (!c.linkedBeforeStart) {
            d.setInteger("MAX_COLS", 5);
            // QFile::link does not replace an existing entry, so the file written by the line
            // above has to go first.
            QFile::remove(path);
            ASSERT_TRUE(QFile::link(target, path));
        }
        d.setBool("ShowInDock", true);
        EXPECT_TRUE(d.lastError().isEmpty()) << d.lastError().toStdString();

        EXPECT_EQ(contentOf(target), c.target);
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        auto written = PropertyList::readFile(path);
        ASSERT_TRUE(written);
        EXPECT_TRUE(written->toMap().value("ShowInDock").toBool());
        EXPECT_TRUE(movedAside(path).isEmpty());
        // Nothing of the write is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(),
                  2);
    }
}

TEST(UserDefaults, StandardDefaultsLiveInTheHomePreferencesFolder) {
    test::TempEnvironment env;
    EXPECT_EQ(UserDefaults::standardPath(),
              env.home() + "/Library/Preferences/com.quorvane.mosaro.app.dovozi.plist");
    // The file is looked for directly after the setter, with no separate save step between them.
    UserDefaults::standard().setInteger("MAX_COLS", 9);
    EXPECT_TRUE(QFileInfo::exists(UserDefaults::standardPath()));
}

TEST(UserDefaults, OddDefaultsFilesAreMovedAsideWithoutBlockingOrCrashing) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    // Opening a FIFO for plain reading waits for a writer that never comes, and /dev/zero has no
    // end, so reading either like an ordinary file would hang the test. The deep nesting would
    // exhaust the stack of a parser that recurses once per level.
    const Case cases[] = {
        {"nested 200,000 levels deep (xml)",
         [](const QString& p) {
             test::TempEnvironment::writeFile(p, test::deepXmlPropertyList(200000, true));
         }},
        {"nested 200,000 levels deep (binary)",
         [](const QString& p) { test::TempEnvironment::writeFile(p, test::deepBinaryPropertyList(200000)); }},
        {"a FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        {"a link to /dev/zero", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("d.plist");
        c.make(path);
        // Noted before the constructor runs, because that moves the entry away. A link must be
        // moved as a link, not as a copy of what it points to.
        const bool wasLink = QFileInfo(path).isSymLink();
        UserDefaults d(path);
        EXPECT_TRUE(d.keys().isEmpty());
        const QStringList aside = movedAside(path);
        // Fatal on a mismatch, since the next line takes the first element.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(QFileInfo(dir.filePath(aside[0])).isSymLink(), wasLink);
        d.setBool("ShowInDock", true);
        const auto fresh = PropertyList::readFile(path);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->toMap().keys(), QStringList{"ShowInDock"});
    }
}

TEST(UserDefaultsReals, ARealBeyondTheIntegersReadsAsTheNearestOne) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("d.plist"));
    // Converting a double outside the integer's range is undefined in C++, so such values have to
    // be caught before the cast. They end at the limits, NaN becomes 0, and -7.9 is cut towards
    // zero to -7, not rounded to -8.
    const std::pair<double, qint64> cases[] = {{1e300, std::numeric_limits<qint64>::max()},
                                               {-1e300, std::numeric_limits<qint64>::min()},
                                               {std::nan(""), 0},
                                               {-7.9, -7}};
    for (const auto& [stored, read] : cases) {
        defaults.setDouble("Real", stored);
        EXPECT_EQ(defaults.integer("Real"), read) << stored;
    }
}
