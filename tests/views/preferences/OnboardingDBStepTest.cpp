// The set-up step: three or four choices as the App Store edition's
// database comes and goes, each starting its operation on the state and
// then handing its db choice on, whatever the outcome.

#include "views/preferences/OnboardingDBStep.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/preferences/OnboardingFixture.h"

#include <QtWidgets/QPushButton>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Presses the step's own buttons and records each choice next to the application state at the
// moment it is handed on. Tests build a step, show it active and let its callback append to one
// shared list, which they compare with the expected text. An operation may still be running when
// its choice arrives, so the table test checks the list first and waits for the state to settle
// afterwards. File panels and alerts end in the shared fixture's handlers, which note the title
// and answer with no file and with 0.
class OnboardingDBStepTest : public OnboardingTest {
protected:
    // appState may be null, which is how the disabled case is built. The callback captures the
    // fixture and reads the fixture's own state, not appState, so it works in that case too.
    std::unique_ptr<OnboardingDBStep> makeStep(MosaroState* appState) {
        auto step = std::make_unique<OnboardingDBStep>(
            appState, [this](const QString& choice) { choices << choice + " " + stateName(); }, nullptr,
            *languages);
        showActive(*step, {520, 460});
        return step;
    }
    // The state as the choice is handed on.
    QString stateName() const {
        return QString::fromLatin1(QMetaEnum::fromType<MosaroState::State>().valueToKey(int(state->state())));
    }
    static QStringList names(const QList<QPushButton*>& buttons) {
        QStringList out;
        for (QPushButton* b : buttons) {
            out << b->objectName();
        }
        return out;
    }

    // One entry per handed-on choice, with the state after a space, as in "app_store loadingApps".
    QStringList choices;
};

TEST_F(OnboardingDBStepTest, ThreeChoicesWithoutTheAppStoreDatabaseFourWithIt) {
    auto step = makeStep(state.get());
    EXPECT_EQ(names(step->setupOptions()),
              (QStringList{"create_from_scratch", "import_launchpad", "load_grid_file"}));
    const auto shownKeys = [&] {
        QStringList keys;
        for (QPushButton* b : step->setupOptions()) {
            keys << b->findChild<ReactiveLocalizedText*>()->key();
            EXPECT_GE(b->minimumWidth(), 260);
            EXPECT_EQ(b->text(), tableText("en", keys.last()));
        }
        return keys;
    };
    EXPECT_EQ(shownKeys(),
              (QStringList{"create_db_from_scratch", "import_launchpad_db_short", "load_from_grid_file"}));

    // The text is no real database, yet the fourth choice appears: the offer rests on the file
    // being there, not on its content.
    TempEnvironment::writeFile(MosaroState::appStoreDatabasePath(), "sqlite");
    step->hide();
    step->show(); // looked for whenever the step comes up
    EXPECT_EQ(names(step->setupOptions()),
              (QStringList{"app_store", "create_from_scratch", "import_launchpad", "load_grid_file"}));
    EXPECT_EQ(shownKeys().first(), "import_from_app_store_button");
    QFile::remove(MosaroState::appStoreDatabasePath());
    step->refresh();
    EXPECT_EQ(step->setupOptions().size(), 3);
}

TEST_F(OnboardingDBStepTest, EveryChoiceStartsItsOperationThenHandsItsChoiceOnWhateverTheOutcome) {
    struct Case {
        const char* button;
        const char* handedOn; // with the state at that moment
        MosaroState::State settles;
    };
    // The cases share one state, so their order matters. The first two expect to be handed on in
    // onboarding and leave it there; the last two move the state on for good.
    const std::vector<Case> cases{
        // The panel is cancelled: nothing starts, the error stays.
        {"load_grid_file", "load_grid_file onboarding", MosaroState::State::onboarding},
        // No Launchpad database: a warning only.
        {"import_launchpad", "import_launchpad onboarding", MosaroState::State::onboarding},
        // Not a database: the import starts, then fails without a database.
        {"app_store", "app_store loadingApps", MosaroState::State::databaseNotFound},
        {"create_from_scratch", "create_from_scratch loadingApps", MosaroState::State::ready},
    };
    TempEnvironment::writeFile(MosaroState::appStoreDatabasePath(), "not a database");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        choices.clear();
        panels.clear();
        alerts.clear();
        state->setErrorMessage(QStringLiteral("Database integrity check failed"));
        auto step = makeStep(state.get());
        QTest::mouseClick(step->findChild<QPushButton*>(c.button), Qt::LeftButton);
        // Checked before any waiting, so the choice must arrive during the click itself. The
        // recorded loadingApps proves that the operation had begun by then.
        EXPECT_EQ(choices, QStringList{c.handedOn});
        // An ASSERT, because the next case would otherwise start from an unsettled state. For the
        // two cases that stay in onboarding the condition holds at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->state() == c.settles; }, 10000))
            << qPrintable(stateName());
        EXPECT_EQ(panels.size(), QString(c.button) == "load_grid_file" ? 1 : 0);
        EXPECT_EQ(alerts.size(), QString(c.button) == "import_launchpad" ? 1 : 0);
        if (QString(c.button) == "load_grid_file") {
            EXPECT_EQ(state->errorMessage(), QStringLiteral("Database integrity check failed"));
        }
    }
}

TEST_F(OnboardingDBStepTest, WithoutAStateTheChoicesAreDisabledAndHandNothingOn) {
    auto step = makeStep(nullptr);
    // With an empty list the loop below would check nothing and pass.
    ASSERT_EQ(step->setupOptions().size(), 3);
    for (QPushButton* b : step->setupOptions()) {
        EXPECT_FALSE(b->isEnabled());
    }
    // Called directly because a disabled button ignores clicks; the method itself has to cope with
    // the null state.
    step->createFromScratch();
    EXPECT_TRUE(choices.isEmpty());
}

} // namespace
