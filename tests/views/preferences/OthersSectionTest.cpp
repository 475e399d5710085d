// The others tab: the optimisation mode, adding new applications, the
// localised names (with the reset of typed names) and opening at login.

#include "views/preferences/OthersSection.h"
#include "platform/LoginItemService.h"
#include "settings/Error.h"
#include "settings/ReactiveLocalizedText.h"
#include "support/WholeTexts.h"
#include "views/overlays/ConfirmDialog.h"
#include "views/preferences/PreferencesFixture.h"
#include "views/preferences/PreferencesWidgets.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// A login item whose registration can be made to fail.
class FakeLoginItem : public LoginItemService {
public:
    FakeLoginItem() : LoginItemService(QStringLiteral("com.example.test"), QStringLiteral("/bin/true")) {}
    Status status() const override { return current; }
    // The call is noted before the failure is thrown, so a refused attempt also shows up in calls,
    // while current keeps its old value.
    void registerService() override {
        calls << QStringLiteral("register");
        if (failRegister) {
            throw Error(QStringLiteral("LoginItemService"), 1, QStringLiteral("Not allowed"));
        }
        current = Status::enabled;
    }
    void unregisterService() override {
        calls << QStringLiteral("unregister");
        current = Status::notRegistered;
    }
    // Tests set this directly to play a state the system reports, without going through a
    // registration.
    Status current = Status::notRegistered;
    bool failRegister = false;
    QStringList calls;
};

// Puts the fake in place of the application's login item for the length of one test. The login
// member is already made when the constructor body runs, so the service is there before a section
// is built.
class OthersSectionTest : public PreferencesTest {
protected:
    OthersSectionTest() { LoginItemService::setMainAppService(login); }
    ~OthersSectionTest() override { LoginItemService::setMainAppService(nullptr); }

    // The section works on the fixture's configuration and languages by reference to the same
    // objects the tests change, and the caller owns it.
    std::unique_ptr<OthersSection> makeSection() {
        auto section = std::make_unique<OthersSection>(nullptr, nullptr, configuration, *languages);
        show(*section, {600, 700});
        return section;
    }

    Configuration configuration{UserDefaults::standard()};
    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
};

TEST_F(OthersSectionTest, OptimisationPickerStoresTheModeAndSwapsTheDescription) {
    auto section = makeSection();
    EXPECT_EQ(section->optimizationDescription()->key(), QStringLiteral("optimization_speed_description"));
    // Row 1 is memory and row 0 is speed, so reordering the picker would break these checks.
    choose(section->optimizationPicker(), 1);
    EXPECT_EQ(configuration.optimizationMode(), OptimizationMode::memory);
    EXPECT_EQ(defaults().string(QStringLiteral("OptimizationMode")), QStringLiteral("memory"));
    EXPECT_EQ(section->optimizationDescription()->key(), QStringLiteral("optimization_memory_description"));
    // The key alone could change without the label being redrawn, so the shown text is compared as
    // well.
    EXPECT_EQ(section->optimizationDescription()->text(),
              languages->localizedString(QStringLiteral("optimization_memory_description")));
    choose(section->optimizationPicker(), 0);
    EXPECT_EQ(configuration.optimizationMode(), OptimizationMode::speed);
}

TEST_F(OthersSectionTest, TogglesWriteTheirSettings) {
    auto section = makeSection();
    // An absent key reads as on.
    EXPECT_TRUE(section->addNewAppsToggle()->isChecked());
    click(section->addNewAppsToggle());
    // Off has to be stored as an explicit false, because a missing key reads as on.
    EXPECT_EQ(defaults().object(QLatin1String(OthersSection::addNewAppsKey)), QVariant(false));
    click(section->addNewAppsToggle());
    EXPECT_EQ(defaults().object(QLatin1String(OthersSection::addNewAppsKey)), QVariant(true));

    // The starting value is read, not assumed, and the later checks are made against it or its
    // opposite.
    const bool before = configuration.useLocalizedAppNames();
    EXPECT_EQ(section->localizedNamesToggle()->isChecked(), before);
    click(section->localizedNamesToggle());
    EXPECT_EQ(configuration.useLocalizedAppNames(), !before);
    EXPECT_EQ(defaults().object(QStringLiteral("UseLocalizedAppNames")), QVariant(!before));
    // A change made elsewhere shows too.
    configuration.setUseLocalizedAppNames(before);
    EXPECT_EQ(section->localizedNamesToggle()->isChecked(), before);
}

TEST_F(OthersSectionTest, ResetOfNamesAsksFirst) {
    QWidget window;
    auto* section = new OthersSection(nullptr, &window, configuration, *languages);
    show(window, {700, 800});
    click(section->resetNamesButton());
    ConfirmDialog* dialog = section->resetConfirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isPresented());
    EXPECT_EQ(dialog->titleLabel()->key(), QStringLiteral("reset_all_app_names_title"));
    click(dialog->cancelButton());
    EXPECT_FALSE(dialog->isPresented());
    // The dialog counts as closed at once but is let go a little later. The wait makes sure the
    // second press opens a new one and does not find the old.
    EXPECT_TRUE(QTest::qWaitFor([section] { return section->resetConfirmation() == nullptr; }, 2000));
    click(section->resetNamesButton());
    ASSERT_NE(section->resetConfirmation(), nullptr);
    click(section->resetConfirmation()->confirmButton());
}

TEST_F(OthersSectionTest, OpenAtLoginShowsTheSystemStateAndRegisters) {
    login->current = LoginItemService::Status::enabled;
    {
        auto section = makeSection();
        // Only this first section, built while the item is enabled, registers by being shown. The
        // block ends its life before the calls are cleared, so it cannot add to the counts below.
        EXPECT_TRUE(section->openAtLoginToggle()->isChecked());
        // Reading the state counts as a change of the toggle: registered again.
        EXPECT_EQ(login->calls, QStringList{"register"});
    }
    login->calls.clear();
    login->current = LoginItemService::Status::requiresApproval;
    auto section = makeSection();
    // An item waiting for approval reads as off, so building the section registers nothing and the
    // click accounts for the single call.
    EXPECT_FALSE(section->openAtLoginToggle()->isChecked());
    click(section->openAtLoginToggle());
    EXPECT_EQ(login->calls, QStringList{"register"});
    EXPECT_EQ(login->current, LoginItemService::Status::enabled);
    EXPECT_TRUE(section->loginErrorLabel()->isHidden());
}

TEST_F(OthersSectionTest, AFailedRegistrationShowsTheMessageAndTurnsBack) {
    login->failRegister = true;
    auto section = makeSection();
    click(section->openAtLoginToggle());
    // The message appears within the click, while the toggle turns back only when the queue is
    // drained.
    EXPECT_FALSE(section->loginErrorLabel()->isHidden());
    EXPECT_EQ(section->loginErrorLabel()->text(), QStringLiteral("Not allowed"));
    MainQueue::drain();
    // Back off; the unregistration that follows succeeds and clears the message.
    EXPECT_FALSE(section->openAtLoginToggle()->isChecked());
    // Turning the toggle back is itself a change, which unregisters. That call succeeds, and its
    // success removes the message, so the error has to be checked before the drain.
    EXPECT_EQ(login->calls, (QStringList{"register", "unregister"}));
    EXPECT_TRUE(section->loginErrorLabel()->isHidden());
}

} // namespace

TEST_F(OthersSectionTest, TextsAreWholeInEveryLanguage) {
    // Fixes which of the two descriptions is shown, so each language is measured with the same
    // text.
    configuration.setOptimizationMode(OptimizationMode::speed);
    for (const QString& code : LanguageManager::supportedLanguages()) {
        SCOPED_TRACE(code.toStdString());
        languages->setCurrentLanguage(code);
        // Shown at the width the panel gives its tabs.
        auto* section = showScrolled(
            std::make_unique<OthersSection>(nullptr, nullptr, configuration, *languages), {580, 560});
        // Once the layouts have settled.
        (void)QTest::qWaitFor(
            [&] { return cutTexts(section).isEmpty() && section->optimizationPicker()->width() >= 120; },
            5000);
        // Checked again after the wait, so a layout that never settles is reported by the texts
        // that are cut and not just by a timeout.
        EXPECT_EQ(cutTexts(section), QStringList());
        EXPECT_GE(section->optimizationPicker()->width(), 120);
    }
}
