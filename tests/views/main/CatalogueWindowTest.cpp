/*
 * Puts three application bundles into a temporary environment, opens the catalogue window on them
 * and checks that its list and summary are right after the first reload and that the summary
 * follows a change of language.
 */
#include "platform/PropertyList.h"
#include "settings/LanguageManager.h"
#include "support/TestEnvironment.h"
#include "views/main/CatalogueWindow.h"

#include <QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>

#include <gtest/gtest.h>

using namespace mosaro;

TEST(CatalogueWindow, ListsTheInstalledApplicationsAndFollowsTheLanguage) {
    test::TempEnvironment env;
    const QString apps = env.systemRoot() + "/Applications";
    for (const char* name : {"Notes", "Chess", "Mail"}) {
        PropertyList::writeFile(apps + "/" + name + ".app/Contents/Info.plist",
                                QVariantMap{{"CFBundleIdentifier", QString("com.example.") + name}});
    }
    LanguageManager::shared().setCurrentLanguage("en");
    CatalogueWindow window;
    QSignalSpy reloaded(&window, &CatalogueWindow::reloaded);
    // The spy is attached after the constructor has returned, so the first reload has to come
    // later, through the event loop, for this wait to succeed.
    ASSERT_TRUE(reloaded.wait(5000));

    auto* list = window.findChild<QListWidget*>("catalogue_list");
    auto* summary = window.findChild<QLabel*>("catalogue_summary");
    ASSERT_TRUE(list && summary);
    QStringList titles;
    for (int i = 0; i < list->count(); ++i) {
        titles << list->item(i)->text();
    }
    EXPECT_EQ(titles, (QStringList{"Chess", "Mail", "Notes"})); // by bundle identifier
    EXPECT_EQ(window.applicationCount(), 3);
    EXPECT_EQ(summary->text(), "3 applications installed");

    LanguageManager::shared().setCurrentLanguage("de");
    // Read without a wait, so the label has to change within the language switch itself.
    EXPECT_EQ(summary->text(), "3 Programme installiert");
    LanguageManager::shared().setCurrentLanguage("en");
}
