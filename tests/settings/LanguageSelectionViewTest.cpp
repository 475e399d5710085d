// The language popup: it marks the current language, moving the mark
// changes nothing until Apply, and Apply always hands the code over.

#include "settings/LanguageSelectionView.h"
#include "platform/UserDefaults.h"
#include "settings/Language.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/StringTable.h"
#include "support/TestEnvironment.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtWidgets/QPushButton>

#include "support/BuiltStringTables.h"

#include <gtest/gtest.h>

using namespace mosaro;
using mosaro::test::bundleResources;
using mosaro::test::tableText;

namespace {

// Builds a real manager on the bundled tables and shows the popup in an active window, so tests
// can click and type as a user would. Members are destroyed in reverse order, so the window goes
// first, then the manager, then the defaults it was built from; keep that order when adding
// members.
class LanguageSelectionViewTest : public ::testing::Test {
protected:
    test::TempEnvironment env;
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("d.plist")};
    std::unique_ptr<LanguageManager> manager;
    QWidget window;
    LanguageSelectionView* view = nullptr;

    void SetUp() override {
        // Stored before the manager is built, so that each test starts in English whatever the
        // language of the machine.
        defaults.setObject("MosaroLanguage", QStringLiteral("en"));
        manager = std::make_unique<LanguageManager>(defaults, bundleResources());
        view = new LanguageSelectionView(&window, *manager);
        window.resize(900, 800);
        window.show();
        window.activateWindow();
        // Keyboard input needs an active window. A fatal failure here makes googletest skip the
        // test body, so no test runs against a window that never became active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Reads the "marked" property of each row and returns the codes in list order. Returning a
    // list instead of one code lets a test notice no mark at all, or two at once.
    QStringList markedCodes() const {
        QStringList codes;
        for (const Language& language : Language::allLanguages()) {
            if (view->rowFor(language.code)->property("marked").toBool()) {
                codes << language.code;
            }
        }
        return codes;
    }

    QString titleText() const {
        // The title is found by its object name, which is the same word as its key in the string
        // tables.
        return view->findChild<ReactiveLocalizedText*>("language_selection")->text();
    }
};

} // namespace

TEST_F(LanguageSelectionViewTest, ListsTheEightLanguagesInOrderAndMarksTheCurrentOne) {
    view->setIsPresented(true);
    const auto rows = view->content()->findChildren<QPushButton*>(QRegularExpression("^language_row_"));
    // Has to be fatal, because the loop below indexes rows 0 to 7.
    ASSERT_EQ(rows.size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rows[i]->objectName(), "language_row_" + Language::allLanguages()[i].code);
    }
    EXPECT_EQ(view->selectedLanguage(), "en");
    EXPECT_EQ(markedCodes(), QStringList{"en"});
    EXPECT_TRUE(view->applyButton()->isEnabled());
    EXPECT_EQ(view->content()->width(), 400);
    EXPECT_EQ(titleText(), tableText("en", "language_selection"));
    EXPECT_EQ(view->applyButton()->text(), tableText("en", "apply_language"));
}

TEST_F(LanguageSelectionViewTest, MovingTheMarkSwitchesNothingUntilApply) {
    // Created after SetUp, so it counts only the switches made from here on.
    QSignalSpy switched(manager.get(), &LanguageManager::currentLanguageChanged);
    view->setIsPresented(true);
    QTest::mouseClick(view->rowFor("nl"), Qt::LeftButton);
    // The mark is now on Dutch, while the manager, the title and the stored code must all still be
    // English. Checking the three separately catches a popup that previews or saves too early.
    EXPECT_EQ(markedCodes(), QStringList{"nl"});
    EXPECT_EQ(manager->currentLanguage(), "en");
    EXPECT_EQ(switched.count(), 0);
    EXPECT_EQ(titleText(), tableText("en", "language_selection"));
    EXPECT_EQ(defaults.string("MosaroLanguage"), "en");

    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(view->isPresented());
    EXPECT_EQ(manager->currentLanguage(), "nl");
    EXPECT_EQ(defaults.string("MosaroLanguage"), "nl");
    EXPECT_EQ(switched.count(), 1);
    // If both tables had the same title, the next check would pass without any switch, so the
    // difference is made sure of first.
    ASSERT_NE(tableText("nl", "language_selection"), tableText("en", "language_selection"));
    EXPECT_EQ(titleText(), tableText("nl", "language_selection"));
    EXPECT_EQ(view->cancelButton()->text(), tableText("nl", "cancel"));
}

TEST_F(LanguageSelectionViewTest, ApplyWithTheCurrentLanguageStillHandsItOver) {
    // English is already current, so the only visible traces of Apply are the signal and the
    // stored code. Removing the code first makes its return proof of a new write.
    defaults.remove("MosaroLanguage");
    QSignalSpy switched(manager.get(), &LanguageManager::currentLanguageChanged);
    view->setIsPresented(true);
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(view->isPresented());
    EXPECT_EQ(switched.count(), 1);
    EXPECT_EQ(defaults.string("MosaroLanguage"), "en");
}

// Each round opens the popup, moves the mark to another language and closes it in a different way.
// Reopening must show the mark back on "en", and the single spy at the end covers all three
// rounds.
TEST_F(LanguageSelectionViewTest, CancelEscapeAndAnOutsideClickCloseWithoutAChange) {
    QSignalSpy switched(manager.get(), &LanguageManager::currentLanguageChanged);

    view->setIsPresented(true);
    QTest::mouseClick(view->rowFor("de"), Qt::LeftButton);
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(view->isPresented());

    view->setIsPresented(true);
    EXPECT_EQ(markedCodes(), QStringList{"en"}); // the unapplied mark is forgotten
    QTest::mouseClick(view->rowFor("ja"), Qt::LeftButton);
    // The key is sent to the row and not to the popup itself, so closing has to work while a child
    // receives the input.
    QTest::keyClick(view->rowFor("ja"), Qt::Key_Escape);
    EXPECT_FALSE(view->isPresented());

    view->setIsPresented(true);
    EXPECT_EQ(markedCodes(), QStringList{"en"});
    QTest::mouseClick(view->rowFor("fr"), Qt::LeftButton);
    // The click goes to the view near its top left corner, in the view's own coordinates, and
    // stands for a click beside the content.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(view->isPresented());

    EXPECT_EQ(switched.count(), 0);
    EXPECT_EQ(manager->currentLanguage(), "en");
    EXPECT_EQ(defaults.string("MosaroLanguage"), "en");
}

TEST_F(LanguageSelectionViewTest, AnUnknownCodeMarksNothingYetCanBeAppliedAgain) {
    // Switched before the spy exists, so that the count of 1 below belongs to Apply alone. The
    // selection keeps "xx" although no row carries it, which is why Apply stays enabled.
    manager->setCurrentLanguage("xx");
    QSignalSpy switched(manager.get(), &LanguageManager::currentLanguageChanged);
    view->setIsPresented(true);
    EXPECT_EQ(markedCodes(), QStringList{});
    EXPECT_EQ(view->selectedLanguage(), "xx");
    EXPECT_TRUE(view->applyButton()->isEnabled());
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    EXPECT_EQ(switched.count(), 1);
    EXPECT_EQ(manager->currentLanguage(), "xx");
    EXPECT_EQ(defaults.string("MosaroLanguage"), "xx");
}

TEST_F(LanguageSelectionViewTest, NothingMarkedMeansNothingToApply) {
    view->setIsPresented(true);
    // An empty selection differs from an unknown code: here Apply is disabled. applyLanguage() is
    // therefore called directly, and it must close the popup and leave the language as it was.
    view->setSelectedLanguage(QString());
    EXPECT_FALSE(view->applyButton()->isEnabled());
    EXPECT_EQ(markedCodes(), QStringList{});
    view->applyLanguage();
    EXPECT_EQ(manager->currentLanguage(), "en");
    EXPECT_FALSE(view->isPresented());
}

// Every language's texts, its name and its flag can be drawn on this machine:
// each writing system has a font, and every character of the language's
// string table is covered by some installed font (no empty boxes).
TEST(LanguageFonts, EveryLanguageHasFontsForItsTextsNameAndFlag) {
    const std::map<QString, QFontDatabase::WritingSystem> systems{
        {"en", QFontDatabase::Latin},    {"de", QFontDatabase::Latin},
        {"nl", QFontDatabase::Latin},    {"fr", QFontDatabase::Latin},
        {"it", QFontDatabase::Latin},    {"hu", QFontDatabase::Latin},
        {"ja", QFontDatabase::Japanese}, {"zh-Hans", QFontDatabase::SimplifiedChinese},
    };
    // One font per installed family is loaded once up front, since the character checks below go
    // through this list again and again. Families that give no valid raw font are left out.
    std::vector<QRawFont> fonts;
    for (const QString& family : QFontDatabase::families()) {
        QRawFont raw = QRawFont::fromFont(QFont(family));
        if (raw.isValid()) {
            fonts.push_back(raw);
        }
    }
    auto covered = [&](char32_t c) {
        return std::any_of(fonts.begin(), fonts.end(),
                           [c](const QRawFont& f) { return f.supportsCharacter(c); });
    };
    // Equal sizes here, together with the lookup of each code in the loop, tie the map to the
    // language list. A new language needs an entry in the map too, or the test stops here.
    ASSERT_EQ(Language::allLanguages().size(), systems.size());
    for (const Language& language : Language::allLanguages()) {
        SCOPED_TRACE(language.code.toStdString());
        // Must come before systems.at(), which throws for a code that is not in the map.
        ASSERT_TRUE(systems.count(language.code));
        EXPECT_FALSE(QFontDatabase::families(systems.at(language.code)).isEmpty())
            << "no font for the writing system";
        auto table =
            StringTable::load(bundleResources() + "/" + language.code + ".lproj/Localizable.strings");
        ASSERT_TRUE(table);
        // Name, flag and all table values are joined into one text, so a single pass checks
        // everything.
        QString text = language.nativeName + language.flag;
        for (const QString& value : table->entries()) {
            text += value;
        }
        // A set, so a character used in many texts is reported once. toUcs4() joins surrogate
        // pairs, which lets each half of a flag be tested as one character.
        QSet<char32_t> missing;
        for (char32_t c : text.toUcs4()) {
            // Spaces and joiners carry no glyph of their own.
            if (!QChar::isSpace(c) && QChar::category(c) != QChar::Other_Format && !covered(c)) {
                missing.insert(c);
            }
        }
        QStringList shown;
        for (char32_t c : missing) {
            // Four hex digits at least, padded with zeros: 0xE9 is shown as U+00e9.
            shown << QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        }
        EXPECT_TRUE(missing.isEmpty()) << shown.join(' ').toStdString();
    }
}
