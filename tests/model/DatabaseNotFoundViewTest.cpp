// The setup screen: three or four choices depending on the App Store
// edition's database, a language menu that switches at once, and the
// layout-file choice clearing the state's error.

#include "model/DatabaseNotFoundView.h"
#include "model/MosaroState.h"
#include "platform/Dialogs.h"
#include "platform/UserDefaults.h"
#include "settings/Language.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/StringTable.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include "support/BuiltStringTables.h"

#include <gtest/gtest.h>

using namespace mosaro;
using mosaro::test::bundleResources;
using mosaro::test::tableText;

namespace {

// Puts each test at the start of setup: English as the language, a LanguageManager over a defaults
// file of the test's own, and a MosaroState that stands at onboarding. The tests build the view
// themselves, since its constructor arguments (state, language list) are part of what they vary.
class DatabaseNotFoundViewTest : public test::EnvironmentTest {
protected:
    QTemporaryDir dir;
    // Members are built in this order and destroyed in reverse: defaults needs dir for its file
    // name, and the manager goes before the defaults it was given and the folder behind them.
    UserDefaults defaults{dir.filePath("d.plist")};
    std::unique_ptr<LanguageManager> manager;
    std::unique_ptr<MosaroState> state;

    void SetUp() override {
        // Written before the manager is built, so that it starts in English whatever language the
        // machine uses.
        defaults.setObject("MosaroLanguage", QStringLiteral("en"));
        manager = std::make_unique<LanguageManager>(defaults, bundleResources());
        MosaroState::Environment e;
        // Nothing has been created at this path, which is what leaves the state at onboarding
        // below.
        e.databasePath = env->home() + "/no-db-yet/db";
        e.launchArguments = {"MosaroMac", "-ui-testing"};
        e.defaults = UserDefaults::standardShared();
        state = std::make_unique<MosaroState>(e);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // with a state that is past onboarding.
        ASSERT_EQ(state->state(), MosaroState::State::onboarding);
    }

    // The handler outlives a test because it is set through a static function, while the lambda
    // installed below refers to that test's locals. It has to be gone before another test runs.
    void TearDown() override { Dialogs::setFilePanelHandler(nullptr); }

    // The object names double as string table keys, so the tests can compare which buttons there
    // are, and in what order, without depending on the language.
    static QStringList names(const QList<QPushButton*>& buttons) {
        QStringList out;
        for (QPushButton* b : buttons) {
            out << b->objectName();
        }
        return out;
    }

    // The words sit in a child label, not in the button's own text. The button must have such a
    // child: findChild gives null without one, and the result is used at once.
    static QString shownText(const QWidget* button) {
        return button->findChild<ReactiveLocalizedText*>()->text();
    }
};

} // namespace

TEST_F(DatabaseNotFoundViewTest, ThreeChoicesWithoutTheAppStoreDatabaseFourWithIt) {
    DatabaseNotFoundView view(state.get(), nullptr, *manager);
    EXPECT_EQ(names(view.choices()),
              (QStringList{"create_db_from_scratch", "import_launchpad_db_short", "load_from_grid_file"}));
    EXPECT_EQ(shownText(view.choices()[0]), tableText("en", "create_db_from_scratch"));
    for (QPushButton* choice : view.choices()) {
        EXPECT_TRUE(choice->isEnabled());
        EXPECT_GE(choice->minimumWidth(), 260);
    }

    // Six bytes that are no database are enough: the fourth choice depends on the file being
    // there, not on what it holds.
    test::TempEnvironment::writeFile(MosaroState::appStoreDatabasePath(), "sqlite");
    view.show(); // looked for again whenever the screen comes up
    EXPECT_EQ(names(view.choices()), (QStringList{"import_from_app_store_button", "create_db_from_scratch",
                                                  "import_launchpad_db_short", "load_from_grid_file"}));
    EXPECT_EQ(shownText(view.choices()[0]), tableText("en", "import_from_app_store_button"));

    QFile::remove(MosaroState::appStoreDatabasePath());
    // The view is already shown, so another show() would bring no show event; refresh() makes it
    // look again, and the fourth choice goes.
    view.refresh();
    EXPECT_EQ(view.choices().size(), 3);
}

TEST_F(DatabaseNotFoundViewTest, TheChoiceLabelsAreDrawnWhiteLikeTheirSymbols) {
    DatabaseNotFoundView view(state.get(), nullptr, *manager);
    view.resize(900, 700);
    view.show();
    // The window must really be up before anything is grabbed, so that style and layout have been
    // applied to the labels.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_FALSE(view.choices().isEmpty());
    for (QPushButton* choice : view.choices()) {
        SCOPED_TRACE(choice->objectName().toStdString());
        auto* text = choice->findChild<ReactiveLocalizedText*>();
        ASSERT_TRUE(text);
        // The drawn glyphs: the opaque pixels of the label on its own.
        const QImage drawn = text->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int glyphs = 0;
        int light = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                // Half-transparent pixels at the edges of the letters are left out, because their
                // colour is blended and says little about the text colour.
                if (c.alpha() > 200) {
                    ++glyphs;
                    light += c.lightness() > 200 ? 1 : 0;
                }
            }
        }
        ASSERT_GT(glyphs, 10) << "the label draws its text";
        // Nine in ten must be light, in whole numbers: with 200 glyph pixels the bound is 180, so
        // at least 181 have to pass. White has lightness 255, black 0.
        EXPECT_GT(light, glyphs * 9 / 10) << light << " of " << glyphs << " glyph pixels are light";
    }
}

TEST_F(DatabaseNotFoundViewTest, AnErrorMessageIsShownAsWrittenAboveTheChoices) {
    DatabaseNotFoundView view(state.get(), nullptr, *manager);
    auto* error = view.findChild<QLabel*>("database_error");
    ASSERT_TRUE(error);
    // isHidden() tells whether the label itself was hidden. isVisible() would be false throughout,
    // since this view is never shown.
    EXPECT_TRUE(error->isHidden());
    view.setErrorMessage(QString::fromLatin1(DatabaseNotFoundView::corruptedDatabaseText));
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), DatabaseNotFoundView::corruptedDatabaseText);
    // With the text format left to Qt's guess, a message that looks like markup would be rendered
    // instead of shown as written.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    // Not a key: it stays English in every language.
    manager->setCurrentLanguage("ja");
    EXPECT_EQ(error->text(), DatabaseNotFoundView::corruptedDatabaseText);
    view.setErrorMessage(std::nullopt);
    EXPECT_TRUE(error->isHidden());
}

TEST_F(DatabaseNotFoundViewTest, TheLanguageMenuSwitchesEveryTextAtOnce) {
    DatabaseNotFoundView view(state.get(), nullptr, *manager);
    auto* flag = view.findChild<QLabel*>("language_flag");
    auto* name = view.findChild<QLabel*>("language_name");
    EXPECT_EQ(name->text(), "English");
    // Entry 0 of the language list is English and entry 1 Deutsch; the menu follows the same
    // order, so one index serves both.
    EXPECT_EQ(flag->text(), Language::allLanguages()[0].flag);

    const auto items = view.languageMenu()->actions();
    // Fatal, because the loop below indexes eight items without looking at the size again.
    ASSERT_EQ(items.size(), 8);
    for (int i = 0; i < 8; ++i) {
        const Language& language = Language::allLanguages()[i];
        EXPECT_EQ(items[i]->text(), language.flag + " " + language.nativeName);
    }
    items[1]->trigger(); // Deutsch, no confirmation
    EXPECT_EQ(manager->currentLanguage(), "de");
    // The choice is stored at once in the defaults the manager was built on, under the key that
    // SetUp wrote.
    EXPECT_EQ(defaults.string("MosaroLanguage"), "de");
    EXPECT_EQ(name->text(), "Deutsch");
    EXPECT_EQ(flag->text(), Language::allLanguages()[1].flag);
    for (const char* key : {"database_not_found", "choose_how_to_setup_app_launcher", "language_selection"}) {
        // If both tables held the same words, the next check would pass without any switch, so the
        // texts must differ first.
        ASSERT_NE(tableText("de", key), tableText("en", key)) << key;
        EXPECT_EQ(view.findChild<ReactiveLocalizedText*>(key)->text(), tableText("de", key)) << key;
    }
    for (QPushButton* choice : view.choices()) {
        EXPECT_EQ(shownText(choice), tableText("de", choice->objectName()));
        // The accessible name is set apart from the visible label, so it has to follow the
        // language as well.
        EXPECT_EQ(choice->accessibleName(), tableText("de", choice->objectName()));
    }
}

TEST_F(DatabaseNotFoundViewTest, AnAmpersandInALanguageNameIsShownAsItStandsInTheMenu) {
    // Three cases: an ampersand between spaces, one inside a word, and two in a row. The last
    // field is what the menu shows before the name.
    const std::vector<Language> languages{{"en", "English", "English & More", "E"},
                                          {"de", "German", "D&D", "D"},
                                          {"fr", "French", "A && B", "F"}};
    DatabaseNotFoundView view(state.get(), nullptr, *manager, languages);
    // What a menu shows: its text with the mnemonic marks taken out.
    QStringList shown;
    for (const QAction* item : view.languageMenu()->actions()) {
        // Qt derives iconText() from the text by dropping the mnemonic marks, with "&&" standing
        // for one ampersand. "D D&&D" gives "D D&D", whereas an undoubled "D D&D" would come out
        // as "D DD".
        shown << item->iconText();
    }
    EXPECT_EQ(shown, (QStringList{"E English & More", "D D&D", "F A && B"}));
    view.languageMenu()->actions()[1]->trigger();
    EXPECT_EQ(manager->currentLanguage(), "de");
    // The label takes the name as it is; the doubling is for the menu only.
    EXPECT_EQ(view.findChild<QLabel*>("language_name")->text(), "D&D");
}

TEST_F(DatabaseNotFoundViewTest, AnUnknownLanguageShowsOnlyTheChevronUntilOneIsChosen) {
    manager->setCurrentLanguage("xx");
    DatabaseNotFoundView view(state.get(), nullptr, *manager);
    // Without this the two checks below would prove nothing, since isVisible() is false for any
    // child of a window that is not shown.
    view.show();
    EXPECT_FALSE(view.findChild<QLabel*>("language_flag")->isVisible());
    EXPECT_FALSE(view.findChild<QLabel*>("language_name")->isVisible());
    view.languageMenu()->actions()[5]->trigger();
    EXPECT_EQ(manager->currentLanguage(), "hu");
    EXPECT_TRUE(view.findChild<QLabel*>("language_name")->isVisible());
    EXPECT_EQ(view.findChild<QLabel*>("language_name")->text(), "Magyar");
}

// A file chosen in the panel clears the state's error at once; a cancelled
// panel leaves it, so the screen that says what went wrong stays.
TEST_F(DatabaseNotFoundViewTest, LoadingALayoutFileClearsTheStatesErrorACancelledPanelKeepsIt) {
    DatabaseNotFoundView view(state.get(), nullptr, *manager);
    // The cancelled pass comes first, and both use the same view and state; each pass sets the
    // error anew, so neither depends on what the other left.
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "a file chosen" : "cancelled");
        state->setErrorMessage(QStringLiteral("Database integrity check failed"));
        QStringList panels;
        Dialogs::setFilePanelHandler([&](const Dialogs::FilePanel& panel) -> std::optional<QString> {
            // The error is still there while the panel is up.
            panels << panel.title + (state->errorMessage() ? " (error)" : "");
            return chosen ? std::optional<QString>(dir.filePath("missing.mosa")) : std::nullopt;
        });
        // Answers any alert with 0, so that none waits for a person.
        Dialogs::setAlertHandler([](const Dialogs::Alert&) { return 0; });
        QTest::mouseClick(view.findChild<QPushButton*>("load_from_grid_file"), Qt::LeftButton);
        EXPECT_EQ(panels, QStringList{"Load Grid File (error)"});
        // Read as soon as the click returns: the chosen file has cleared the error by then, and
        // the failure to read it has not come in yet. That one arrives through the event loop,
        // which qWaitFor runs below.
        EXPECT_EQ(state->errorMessage().has_value(), !chosen);
        EXPECT_EQ(state->state(), MosaroState::State::onboarding); // never set by the screen
        if (chosen) {
            // The file cannot be read: the screen says so.
            ASSERT_TRUE(QTest::qWaitFor([&] { return state->errorMessage().has_value(); }, 10000));
            EXPECT_TRUE(state->errorMessage()->startsWith("The layout could not be loaded: "))
                << state->errorMessage()->toStdString();
        }
    }
    // TearDown clears only the file panel handler, so this one is taken back here.
    Dialogs::setAlertHandler(nullptr);
}

TEST_F(DatabaseNotFoundViewTest, WithoutAStateTheChoicesAreDisabled) {
    DatabaseNotFoundView view(nullptr, nullptr, *manager);
    // Checked first, because the loop would pass over an empty list without testing anything.
    ASSERT_EQ(view.choices().size(), 3);
    for (QPushButton* choice : view.choices()) {
        EXPECT_FALSE(choice->isEnabled());
    }
}
