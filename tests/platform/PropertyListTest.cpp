/*
 * Checks that property lists survive being written and read back as XML and as binary, and that
 * unfit input is refused with a reason instead of crashing, hanging or filling memory. Most of the
 * unfit lists are built byte by byte, here or by the test helpers, and go straight to the parser;
 * the file tests add what depends on the path, such as its kind and size. A refusal shows as an
 * empty optional together with an error text.
 */
#include "platform/PropertyList.h"
#include "support/OddPropertyLists.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace mosaro;

namespace {

// The values are picked to show up lossy handling. 9007199254740993 is 2^53 + 1, which a double
// would round to 9007199254740992; 7.0 could come back as an integer; the data starts with a NUL,
// so its length of 3 is given and not measured.
QVariantMap sample() {
    return QVariantMap{
        {"int", QVariant(qint64(-3))},
        {"big", QVariant(qint64(9007199254740993LL))},
        {"real", QVariant(2.5)},
        {"wholeReal", QVariant(7.0)},
        {"bool", QVariant(false)},
        {"string", QVariant(QStringLiteral("Grüße 日本"))},
        {"data", QVariant(QByteArray("\x00\x01\xff", 3))},
        {"date", QVariant(QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()))},
        {"array", QVariantList{qint64(1), QStringLiteral("two")}},
        {"dict", QVariantMap{{"nested", true}}},
    };
}

} // namespace

// Holds no state: the format comes from GetParam(), so one test body runs once for XML and once
// for binary.
class PropertyListRoundTrip : public ::testing::TestWithParam<PropertyList::Format> {};

TEST_P(PropertyListRoundTrip, KeepsEveryTypeDistinct) {
    const QVariantMap original = sample();
    auto parsed = PropertyList::parse(PropertyList::serialize(original, GetParam()));
    ASSERT_TRUE(parsed);
    const QVariantMap back = parsed->toMap();
    // Checked first because reading an absent key from the const map gives an invalid QVariant,
    // which would blur the failures below. QMap sorts its keys, so the order in the stored list
    // has no effect.
    ASSERT_EQ(back.keys(), original.keys());
    // The type id is compared as well as the value, since toLongLong() would also turn a real or a
    // string into -3.
    EXPECT_EQ(back["int"].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(back["int"].toLongLong(), -3);
    EXPECT_EQ(back["big"].toLongLong(), 9007199254740993LL);
    EXPECT_EQ(back["real"].metaType().id(), QMetaType::Double);
    EXPECT_EQ(back["wholeReal"].metaType().id(), QMetaType::Double); // 7.0 stays a real
    EXPECT_EQ(back["bool"].metaType().id(), QMetaType::Bool);
    EXPECT_EQ(back["string"].toString(), QStringLiteral("Grüße 日本"));
    EXPECT_EQ(back["data"].metaType().id(), QMetaType::QByteArray);
    EXPECT_EQ(back["data"].toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(back["date"].toDateTime().toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(back["array"].toList().size(), 2);
    EXPECT_TRUE(back["dict"].toMap()["nested"].toBool());
}

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip,
                         ::testing::Values(PropertyList::Format::Xml, PropertyList::Format::Binary));

TEST(PropertyList, RejectsWhatIsNotAPropertyList) {
    // The unfinished XML stops inside its dictionary. The last entry has the binary signature but
    // is 17 bytes long, shorter than the 32-byte trailer that a binary list ends with.
    const QByteArray cases[] = {
        "",
        "hello world",
        "{\"json\": true}",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
        "bplist00\x01\x02garbage",
    };
    for (const QByteArray& bytes : cases) {
        QString error;
        EXPECT_FALSE(PropertyList::parse(bytes, &error)) << bytes.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

// The library aborts the program on a string holding a NUL character where
// it expects a C string: XML gives one up to the NUL, a binary list holding
// one is refused.
TEST(PropertyList, AStringWithANulCharacterNeverEndsTheProgram) {
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    // bplist00, the objects, a one-byte offset table and the trailer.
    const auto binary = [](const QByteArray& objects, const QByteArray& offsets) {
        // The object count ends at byte 15 and the table position at byte 31, both big-endian, so
        // setting the last byte is enough for small numbers. Bytes 16 to 23 stay 0, which makes
        // the first object the root.
        QByteArray trailer(32, '\0');
        trailer[6] = 1;
        trailer[7] = 1;
        trailer[15] = char(offsets.size());
        // The table follows the 8-byte signature and the objects: 4 bytes of objects put it at 12.
        // The sum has to fit in one byte.
        trailer[31] = char(8 + objects.size());
        return "bplist00" + objects + offsets + trailer;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QVariant> expected;
    };
    // In the binary cases 0x53 starts an ASCII string of 3 characters, 0x62 a UTF-16 string of 2
    // units and 0xd1 a dictionary with one pair. The offsets follow from the sizes: in the binary
    // key case the dictionary is at 8, the key at 8 + 3 = 11 and the value at 11 + 4 = 15. The
    // literals are split after 0x53 because the letter a would otherwise be read as another hex
    // digit, and lengths are given because of the NUL.
    const Case cases[] = {
        {"XML string", head + "<string>a" + '\0' + "b</string></plist>", QVariant(QStringLiteral("a"))},
        {"XML key", head + "<dict><key>a" + '\0' + "b</key><true/></dict></plist>",
         QVariant(QVariantMap{{"a", true}})},
        {"binary string",
         binary(QByteArray("\x53"
                           "a\0b",
                           4),
                "\x08"),
         std::nullopt},
        {"binary key",
         binary(QByteArray("\xd1\x01\x02\x53"
                           "a\0b"
                           "\x09",
                           8),
                "\x08\x0b\x0f"),
         std::nullopt},
        {"binary UTF-16 key", binary(QByteArray("\xd1\x01\x02\x62\0a\0\0\x09", 9), "\x08\x0b\x10"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PropertyList::parse(c.bytes), c.expected);
    }
}

TEST(PropertyList, WriteFileReplacesTheFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/folder/x.plist");
    // Neither sub nor folder exists yet, so the write has to create them.
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"a", qint64(1)}}));
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"b", qint64(2)}}));
    auto read = PropertyList::readFile(path);
    ASSERT_TRUE(read);
    // A write that merged with the old content would still hold "a".
    EXPECT_EQ(read->toMap(), (QVariantMap{{"b", qint64(2)}}));
}

TEST(PropertyList, ListsNestedBeyondTheLimitAreRefusedBeforeParsing) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool parses;
        const char* reason; // in the error when refused
    };
    const int limit = PropertyList::maxNestingDepth;
    // At 200,000 levels a parser that calls itself for each level could run out of stack, so the
    // depth has to be found another way. The cycle is just three arrays, and its own reason shows
    // that it was recognised as a cycle and not as mere depth.
    const Case cases[] = {
        // <plist> counts as one level of XML.
        {"xml arrays at the limit", test::deepXmlPropertyList(limit - 2), true, ""},
        {"xml arrays past the limit", test::deepXmlPropertyList(limit), false, "nested deeper"},
        {"xml arrays 200,000 deep", test::deepXmlPropertyList(200000), false, "nested deeper"},
        {"xml dictionaries 200,000 deep", test::deepXmlPropertyList(200000, true), false, "nested deeper"},
        {"binary arrays at the limit", test::deepBinaryPropertyList(limit), true, ""},
        {"binary arrays past the limit", test::deepBinaryPropertyList(limit + 1), false, "nested deeper"},
        {"binary arrays 200,000 deep", test::deepBinaryPropertyList(200000), false, "nested deeper"},
        {"binary arrays in a cycle", test::deepBinaryPropertyList(3, true), false, "refers to itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto parsed = PropertyList::parse(c.bytes, &error);
        EXPECT_EQ(parsed.has_value(), c.parses) << error.toStdString();
        if (!c.parses) {
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        }
    }
}

namespace {

// levels arrays, each holding the next one twice: 2^levels objects once
// parsed from levels + 1 stored ones.
QByteArray doublingBinaryPropertyList(int levels) {
    // Every object but the last is a 3-byte array, 0xA2 and two references to the next object.
    // With 10 levels the last one starts at 8 + 30 = 38 and the table at 39.
    QByteArray out = "bplist00";
    QByteArray offsets;
    for (int i = 0; i < levels; ++i) {
        offsets += char(out.size());
        out += char(0xA2);
        out += char(i + 1);
        out += char(i + 1);
    }
    offsets += char(out.size());
    out += char(0x09); // true
    const int table = int(out.size());
    out += offsets;
    QByteArray trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = char(levels + 1);
    trailer[31] = char(table);
    // Offsets are one byte wide, so the table must start below 256. That allows up to 82 levels (8
    // + 246 + 1 = 255); beyond that the result is empty and the caller's assertion stops the test.
    return table < 256 ? out + trailer : QByteArray();
}

} // namespace

TEST(PropertyList, SharedObjectsOfABinaryListCountAsOftenAsTheyAreReferenced) {
    struct Case {
        int levels;
        bool parses;
    };
    // Expanded, 10 levels make 2^11 - 1 = 2047 objects and 20 levels 2,097,151. At 60 levels the
    // file is 282 bytes, but visiting the objects one by one would practically never end, so the
    // count has to be worked out without expanding.
    const Case cases[] = {{10, true}, {20, false}, {60, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        const QByteArray bytes = doublingBinaryPropertyList(c.levels);
        ASSERT_FALSE(bytes.isEmpty());
        QString error;
        const auto parsed = PropertyList::parse(bytes, &error);
        ASSERT_EQ(parsed.has_value(), c.parses) << error.toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->toList().size(), 2);
        } else {
            EXPECT_TRUE(error.contains("expands to more than")) << error.toStdString();
        }
    }
}

TEST(PropertyList, OnlyRegularFilesUpToTheSizeLimitAreRead) {
    QTemporaryDir dir;
    const QByteArray small = PropertyList::serialize(QVariantMap{{"a", qint64(1)}});
    const QString regular = dir.filePath("regular.plist");
    test::TempEnvironment::writeFile(regular, small);
    const QString fifo = dir.filePath("fifo.plist");
    // Opening a FIFO for reading normally blocks until a writer comes, so the kind of file has to
    // be known without such an open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.plist");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString large = dir.filePath("large.plist");
    {
        // Sparse: takes no room on disk.
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(PropertyList::maxFileBytes + 1));
    }
    struct Case {
        QString path;
        qint64 limit;
        bool reads;
        const char* reason;
    };
    // The limit is inclusive: a file of exactly small.size() bytes is read, and one byte less
    // refuses it.
    const Case cases[] = {
        {regular, PropertyList::maxFileBytes, true, ""},
        {regular, small.size(), true, ""},
        {regular, small.size() - 1, false, "larger than"},
        {large, PropertyList::maxFileBytes, false, "larger than"},
        {fifo, PropertyList::maxFileBytes, false, "not a regular file"},
        {zero, PropertyList::maxFileBytes, false, "not a regular file"},
        {dir.path(), PropertyList::maxFileBytes, false, "not a regular file"},
        {dir.filePath("absent.plist"), PropertyList::maxFileBytes, false, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // A reader stuck on the FIFO is set free by a writer that comes and goes.
        auto read = std::async(std::launch::async, [&] {
            QString error;
            const bool ok = PropertyList::readFile(c.path, &error, c.limit).has_value();
            return std::make_pair(ok, error);
        });
        if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the read blocked";
            // O_NONBLOCK makes this open fail when no reader is waiting, where a plain open would
            // block the test itself.
            const int writer = ::open(QFile::encodeName(c.path).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        }
        // Has to come after the release above, since it waits for the thread. It also ends the
        // thread's use of c, which it holds by reference, before the loop moves on.
        const auto [ok, error] = read.get();
        EXPECT_EQ(ok, c.reads) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}
