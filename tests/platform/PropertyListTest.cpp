#include "platform/PropertyList.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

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

class PropertyListRoundTrip : public ::testing::TestWithParam<PropertyList::Format> {};

TEST_P(PropertyListRoundTrip, KeepsEveryTypeDistinct) {
    const QVariantMap original = sample();
    auto parsed = PropertyList::parse(PropertyList::serialize(original, GetParam()));
    ASSERT_TRUE(parsed);
    const QVariantMap back = parsed->toMap();
    ASSERT_EQ(back.keys(), original.keys());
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

TEST(PropertyList, WriteFileReplacesTheFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/folder/x.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"a", qint64(1)}}));
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"b", qint64(2)}}));
    auto read = PropertyList::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toMap(), (QVariantMap{{"b", qint64(2)}}));
}
