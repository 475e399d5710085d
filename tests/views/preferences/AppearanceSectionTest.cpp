// The appearance tab: visibility flags with their effects on the running
// application, the window mode and page indicator, the background and group
// rows bound to the current mode's values, the image import and the reset.

#include "views/preferences/AppearanceSection.h"
#include "platform/Dialogs.h"
#include "platform/NotificationCenter.h"
#include "views/preferences/PositionedColorPicker.h"
#include "views/preferences/PreferencesFixture.h"
#include "views/preferences/PreferencesWidgets.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

using namespace mosaro;
using namespace mosaro::test;

namespace {

class AppearanceSectionTest : public PreferencesTest {
protected:
    ~AppearanceSectionTest() override { Dialogs::setFilePanelHandler(nullptr); }

    AppearanceSection* makeSection() {
        return showScrolled(std::make_unique<AppearanceSection>(nullptr, configuration, *languages));
    }
    std::optional<bool> storedBool(const char* key) {
        const auto value = defaults().object(QLatin1String(key));
        return value ? std::optional<bool>(value->toBool()) : std::nullopt;
    }

    Configuration configuration{UserDefaults::standard()};
};

TEST_F(AppearanceSectionTest, FirstOpeningStoresTheVisibilityDefaultsWithoutEffects) {
    AppearanceSection* section = makeSection();
    EXPECT_FALSE(section->showInDockToggle()->isChecked());
    EXPECT_TRUE(section->showInMenuBarToggle()->isChecked());
    EXPECT_EQ(storedBool(AppearanceSection::showInDockKey), false);
    EXPECT_EQ(storedBool(AppearanceSection::showInMenuBarKey), true);
    MainQueue::drain();
    EXPECT_TRUE(activation->policies.empty());
    EXPECT_TRUE(shellCalls.isEmpty());
}

TEST_F(AppearanceSectionTest, AStoredDockFlagIsShownAndAppliedOnce) {
    defaults().setBool(QLatin1String(AppearanceSection::showInDockKey), true);
    AppearanceSection* section = makeSection();
    EXPECT_TRUE(section->showInDockToggle()->isChecked());
    MainQueue::drain();
    EXPECT_EQ(activation->policies, std::vector<ActivationPolicy>{ActivationPolicy::regular});
    EXPECT_EQ(shellCalls, QStringList{"statusBar"});
}

TEST_F(AppearanceSectionTest, VisibilityTogglesStoreAndApply) {
    AppearanceSection* section = makeSection();
    click(section->showInDockToggle());
    EXPECT_EQ(storedBool(AppearanceSection::showInDockKey), true);
    EXPECT_TRUE(activation->policies.empty()); // queued
    MainQueue::drain();
    EXPECT_EQ(activation->policies, std::vector<ActivationPolicy>{ActivationPolicy::regular});

    shellCalls.clear();
    click(section->showInMenuBarToggle());
    EXPECT_EQ(storedBool(AppearanceSection::showInMenuBarKey), false);
    EXPECT_FALSE(section->menuBarIconPicker()->isEnabled());
    MainQueue::drain();
    EXPECT_EQ(shellCalls, QStringList{"statusBar"});
    click(section->showInMenuBarToggle());
    EXPECT_TRUE(section->menuBarIconPicker()->isEnabled());

    shellCalls.clear();
    choose(section->menuBarIconPicker(), 1);
    EXPECT_EQ(configuration.menuBarIconStyle(), MenuBarIconStyle::colored);
    EXPECT_EQ(shellCalls, QStringList{"iconStyle"});
    click(section->autoHideToggle());
    EXPECT_TRUE(configuration.autoHideTopControls());
}

TEST_F(AppearanceSectionTest, RadioGroupsWriteTheirSettings) {
    AppearanceSection* section = makeSection();
    EXPECT_TRUE(section->resetWindowPositionButton()->isHidden());
    click(section->windowModeGroup()->button(1));
    EXPECT_EQ(configuration.windowMode(), WindowMode::window);
    EXPECT_EQ(defaults().string(QStringLiteral("WindowMode")), QStringLiteral("window"));
    EXPECT_EQ(shellCalls, QStringList{"windowMode"});
    click(section->resetWindowPositionButton());
    EXPECT_EQ(shellCalls, (QStringList{"windowMode", "resetFrame"}));
    click(section->windowModeGroup()->button(0));
    EXPECT_TRUE(section->resetWindowPositionButton()->isHidden());

    const std::vector<std::pair<int, QString>> styles{{1, "category"}, {2, "hidden"}, {0, "circle"}};
    for (const auto& [id, raw] : styles) {
        click(section->pageIndicatorGroup()->button(id));
        EXPECT_EQ(defaults().string(QStringLiteral("PageSelectorStyle")), raw);
    }
}

TEST_F(AppearanceSectionTest, BackgroundRowsEditTheCurrentModesOwnValues) {
    configuration.setLiquidGlassBackgroundOpacity(0.3);
    configuration.setSolidBackgroundOpacity(1.0);
    AppearanceSection* section = makeSection();
    choose(section->backgroundPicker(), 2);
    EXPECT_EQ(configuration.backgroundMode(), BackgroundMode::solidColor);
    EXPECT_EQ(section->backgroundOpacity().slider->value(), 1000);
    section->backgroundOpacity().slider->setValue(250);
    EXPECT_DOUBLE_EQ(configuration.solidBackgroundOpacity(), 0.25);
    EXPECT_DOUBLE_EQ(configuration.liquidGlassBackgroundOpacity(), 0.3);
    choose(section->backgroundPicker(), 0);
    EXPECT_EQ(section->backgroundOpacity().slider->value(), 300);
    EXPECT_EQ(section->backgroundColorWell()->color(), configuration.liquidGlassBackgroundColor());

    choose(section->backgroundPicker(), 1);
    EXPECT_TRUE(section->backgroundColorRow()->isHidden());
    EXPECT_TRUE(section->backgroundOpacity().block->isHidden());
    EXPECT_FALSE(section->customImageBlock()->isHidden());
    EXPECT_TRUE(section->removeImageButton()->isHidden());
    EXPECT_TRUE(section->currentImageCaption()->isHidden());
    click(section->blurToggle());
    EXPECT_EQ(configuration.blurCustomBackground(), false);
}

TEST_F(AppearanceSectionTest, TheTransparencyRowsAreSetOnTheSameScaleAsTheirNeighbours) {
    AppearanceSection* section = makeSection();
    const int body = QFontInfo(section->backgroundPicker()->font()).pixelSize();
    ASSERT_EQ(body, 13);
    for (const AppearanceSection::OpacityBlock* block :
         {&section->backgroundOpacity(), &section->groupOpacity()}) {
        const struct {
            const char* key;
            int pixels;
        } cases[] = {{"transparency", 13}, {"transparent", 11}, {"opaque", 11}};
        for (const auto& c : cases) {
            auto* label = block->block->findChild<QLabel*>(c.key);
            ASSERT_TRUE(label) << c.key;
            EXPECT_EQ(QFontInfo(label->font()).pixelSize(), c.pixels) << c.key;
        }
    }
}

TEST_F(AppearanceSectionTest, GroupRowsFollowTheGroupStyle) {
    configuration.setLiquidGlassGroupOpacity(0.5);
    configuration.setSolidGroupOpacity(0.7);
    AppearanceSection* section = makeSection();
    int posts = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QLatin1String(Configuration::groupBackgroundStyleChangedNotification), nullptr,
        [&posts](const Notification&) { ++posts; });
    choose(section->groupStylePicker(), 1);
    EXPECT_EQ(configuration.groupBackgroundStyle(), GroupBackgroundStyle::solidColor);
    EXPECT_EQ(section->groupOpacity().slider->value(), 700);
    section->groupOpacity().slider->setValue(0);
    EXPECT_DOUBLE_EQ(configuration.solidGroupOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(configuration.liquidGlassGroupOpacity(), 0.5);
    EXPECT_EQ(posts, 2);
    click(section->compactGroupToggle());
    EXPECT_EQ(configuration.compactGroupView(), !true);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(AppearanceSectionTest, ChosenImagesAreImportedAndTheOldFileGoes) {
    const QString source = env->home() + "/pictures";
    QDir().mkpath(source);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(source + "/one.png"));
    ASSERT_TRUE(image.save(source + "/two.png"));
    QStringList answers{source + "/one.png", source + "/two.png"};
    Dialogs::setFilePanelHandler([&answers](const Dialogs::FilePanel& panel) -> std::optional<QString> {
        EXPECT_TRUE(panel.allowedExtensions.contains(QStringLiteral("png")));
        if (answers.isEmpty()) {
            return std::nullopt;
        }
        return answers.takeFirst();
    });
    configuration.setBackgroundMode(BackgroundMode::customImage);
    AppearanceSection* section = makeSection();
    click(section->chooseImageButton());
    ASSERT_TRUE(configuration.customBackgroundImageName());
    const QString first = *configuration.customBackgroundImagePath();
    EXPECT_TRUE(configuration.customBackgroundImageName()->startsWith("custom_background_"));
    EXPECT_FALSE(section->removeImageButton()->isHidden());
    EXPECT_EQ(section->currentImageCaption()->text(),
              "Current: " + *configuration.customBackgroundImageName());

    click(section->chooseImageButton());
    EXPECT_FALSE(QFile::exists(first));
    const QString second = *configuration.customBackgroundImagePath();
    EXPECT_TRUE(QFile::exists(second));

    click(section->chooseImageButton()); // cancelled
    EXPECT_EQ(*configuration.customBackgroundImagePath(), second);

    click(section->removeImageButton());
    EXPECT_FALSE(configuration.customBackgroundImageName());
    EXPECT_TRUE(section->removeImageButton()->isHidden());
    EXPECT_TRUE(QFile::exists(second));
}

TEST_F(AppearanceSectionTest, ResetPutsEverySettingBackAndAppliesWhatChanged) {
    AppearanceSection* section = makeSection();
    click(section->showInDockToggle());
    click(section->windowModeGroup()->button(1));
    choose(section->menuBarIconPicker(), 1);
    choose(section->backgroundPicker(), 2);
    configuration.setSolidBackgroundOpacity(0.1);
    configuration.setCustomBackgroundImageName(QStringLiteral("x.png"));
    configuration.setSolidGroupOpacity(0.2);
    MainQueue::drain();
    shellCalls.clear();
    activation->policies.clear();

    click(section->resetButton());
    MainQueue::drain();
    EXPECT_FALSE(section->showInDockToggle()->isChecked());
    EXPECT_EQ(storedBool(AppearanceSection::showInDockKey), false);
    EXPECT_EQ(activation->policies, std::vector<ActivationPolicy>{ActivationPolicy::accessory});
    EXPECT_EQ(configuration.menuBarIconStyle(), MenuBarIconStyle::monochrome);
    EXPECT_EQ(configuration.windowMode(), WindowMode::fullScreen);
    EXPECT_EQ(configuration.backgroundMode(), BackgroundMode::liquidGlass);
    EXPECT_DOUBLE_EQ(configuration.solidBackgroundOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(configuration.liquidGlassBackgroundOpacity(), 0.3);
    EXPECT_FALSE(configuration.customBackgroundImageName());
    EXPECT_DOUBLE_EQ(configuration.solidGroupOpacity(), 0.7);
    EXPECT_DOUBLE_EQ(configuration.liquidGlassGroupOpacity(), 0.5);
    EXPECT_EQ(configuration.solidGroupColor(), Configuration::defaultSolidGroupColor());
    EXPECT_TRUE(configuration.blurCustomBackground());
    EXPECT_TRUE(configuration.compactGroupView());
    EXPECT_TRUE(shellCalls.contains("iconStyle"));
    EXPECT_TRUE(shellCalls.contains("windowMode"));
    EXPECT_EQ(shellCalls.last(), QStringLiteral("statusBar")); // queued Dock effect runs last
    EXPECT_TRUE(shellCalls.contains("resetFrame"));

    // Everything at its default: no handler of the section runs again.
    shellCalls.clear();
    activation->policies.clear();
    click(section->resetButton());
    MainQueue::drain();
    EXPECT_EQ(shellCalls, QStringList{"resetFrame"});
    EXPECT_TRUE(activation->policies.empty());
}

} // namespace
