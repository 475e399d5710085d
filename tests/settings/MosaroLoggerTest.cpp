/*
 * Checks the logging categories and that catalogue messages arrive in the right one. The
 * categories are compared by name and default level, then one of them is requested from several
 * threads at once. The last test installs a Qt message handler that copies what is logged into a
 * list, and provokes a message by scanning a folder that does not exist.
 */
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <thread>

using namespace mosaro;

namespace {

struct Captured {
    QString category;
    QtMsgType type;
    QString message;
};
// A Qt message handler is a plain function without user data, so the target list is passed through
// this pointer. While it is null, messages are dropped.
std::vector<Captured>* sink = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (sink) {
        sink->push_back({QString::fromLatin1(context.category), type, message});
    }
}

} // namespace

TEST(MosaroLogger, NineCategoriesUnderOneSubsystem) {
    const std::pair<const QLoggingCategory*, const char*> cases[] = {
        {&MosaroLogger::ui(), "ui"},
        {&MosaroLogger::database(), "database"},
        {&MosaroLogger::dragDrop(), "dragdrop"},
        {&MosaroLogger::filesystem(), "filesystem"},
        {&MosaroLogger::hotkey(), "hotkey"},
        {&MosaroLogger::search(), "search"},
        {&MosaroLogger::general(), "general"},
        {&MosaroLogger::analytics(), "analytics"},
        {&MosaroLogger::pinch(), "pinch"},
    };
    for (const auto& [logger, category] : cases) {
        EXPECT_EQ(MosaroLogger::categoryOf(*logger), QByteArray(category));
        EXPECT_EQ(QByteArray(logger->categoryName()), QByteArray("Mosaro.") + category);
        EXPECT_FALSE(logger->isDebugEnabled()) << category; // debug traces are off by default
        EXPECT_TRUE(logger->isInfoEnabled()) << category;
    }
}

TEST(MosaroLogger, FirstUseFromManyThreadsCreatesOneLogger) {
    std::vector<const QLoggingCategory*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Each thread writes only its own element of a vector that already has its full size, so
        // the writes need no lock. They are read only after the joins.
        threads.emplace_back([&seen, i] { seen[i] = &MosaroLogger::pinch(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto* logger : seen) {
        EXPECT_EQ(logger, &MosaroLogger::pinch());
    }
}

TEST(MosaroLogger, CatalogueMessagesGoToTheFilesystemCategory) {
    std::vector<Captured> messages;
    sink = &messages;
    auto previous = qInstallMessageHandler(capture);
    // Debug output is off by default, so without this rule the message would never reach the
    // handler.
    QLoggingCategory::setFilterRules(QStringLiteral("Mosaro.filesystem.debug=true"));

    QHash<QString, OsxApp> records;
    Utils::scanFolder(QStringLiteral("/nonexistent/Applications"), records);

    // Rules, handler and sink belong to the whole process. They are put back before the
    // assertions, because a failing ASSERT leaves the test at once and sink would keep pointing at
    // a dead local list.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    sink = nullptr;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].category, "Mosaro.filesystem");
    EXPECT_EQ(messages[0].type, QtDebugMsg);
    EXPECT_EQ(messages[0].message, "Failed to list /nonexistent/Applications");
    EXPECT_TRUE(records.isEmpty());
}
