// The appearance tab: visibility flags with their effects on the running
// application, the window mode and page indicator, the background and group
// rows bound to the current mode's values, the image import and the reset.

#include "views/preferences/AppearanceSection.h"
#include "platform/Dialogs.h"
#include "platform/NotificationCenter.h"
#include "support/Images.h"
#include "support/PictureFiles.h"
#include "views/GridTestSupport.h"
#include "views/main/BackgroundView.h"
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

// The tests open the appearance tab over a configuration, work its controls with click and choose,
// and read the result back from the configuration, the raw stored defaults and two recorders,
// shellCalls and activation->policies. The effects of the visibility flags are queued, so a test
// drains the main queue before it looks for them; window mode, icon style and frame reset calls
// are recorded during the click itself. The recorders only grow, so a test clears them before a
// step it wants to see alone. File panels and alerts are answered by handlers a test installs for
// the whole process, and the fixture takes them out again.
class AppearanceSectionTest : public PreferencesTest {
protected:
    // The handlers hold references to locals of the test body, which are gone by the time this
    // runs. Left installed, they would be called with dead references by the next test that opens
    // a panel or an alert.
    ~AppearanceSectionTest() override {
        Dialogs::setFilePanelHandler(nullptr);
        Dialogs::setAlertHandler(nullptr);
    }

    // Values a test wants the tab to open with have to be set before this call. Ownership moves
    // into showScrolled, so the returned pointer is borrowed and must not be deleted.
    AppearanceSection* makeSection() {
        return showScrolled(std::make_unique<AppearanceSection>(nullptr, configuration, *languages));
    }
    // Keeps a flag that was never stored apart from one stored as false. Comparing the result with
    // false therefore fails on a missing key, because an empty optional is not equal to false.
    std::optional<bool> storedBool(const char* key) {
        const auto value = defaults().object(QLatin1String(key));
        return value ? std::optional<bool>(value->toBool()) : std::nullopt;
    }

    // A separate object from Configuration::shared(), though it works on the standard defaults.
    // Code that reads the shared object needs a section built on that one instead, as the
    // background view test does.
    Configuration configuration{UserDefaults::standard()};
};

TEST_F(AppearanceSectionTest, FirstOpeningStoresTheVisibilityDefaultsWithoutEffects) {
    AppearanceSection* section = makeSection();
    EXPECT_FALSE(section->showInDockToggle()->isChecked());
    EXPECT_TRUE(section->showInMenuBarToggle()->isChecked());
    EXPECT_EQ(storedBool(AppearanceSection::showInDockKey), false);
    EXPECT_EQ(storedBool(AppearanceSection::showInMenuBarKey), true);
    // Without the drain the two checks below would pass even if opening the tab had queued an
    // effect, since it would not have run yet.
    MainQueue::drain();
    EXPECT_TRUE(activation->policies.empty());
    EXPECT_TRUE(shellCalls.isEmpty());
}

TEST_F(AppearanceSectionTest, AStoredDockFlagIsShownAndAppliedOnce) {
    defaults().setBool(QLatin1String(AppearanceSection::showInDockKey), true);
    AppearanceSection* section = makeSection();
    EXPECT_TRUE(section->showInDockToggle()->isChecked());
    MainQueue::drain();
    // The whole list is compared, so applying the policy a second time would fail here just as not
    // applying it would. The Dock flag also brings one status bar call with it.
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
    // Checked before the queue is drained: the picker follows the toggle directly and does not
    // wait for the queued effect.
    EXPECT_FALSE(section->menuBarIconPicker()->isEnabled());
    MainQueue::drain();
    EXPECT_EQ(shellCalls, QStringList{"statusBar"});
    click(section->showInMenuBarToggle());
    EXPECT_TRUE(section->menuBarIconPicker()->isEnabled());

    shellCalls.clear();
    choose(section->menuBarIconPicker(), 1);
    EXPECT_EQ(configuration.menuBarIconStyle(), MenuBarIconStyle::colored);
    // There is no drain before this check, so the icon style call has to come straight from the
    // choice. Draining first could add a status bar call queued by the menu bar click above.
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
    // The list is not cleared after the mode change, so this shows both calls in their order and
    // that the button adds exactly one.
    EXPECT_EQ(shellCalls, (QStringList{"windowMode", "resetFrame"}));
    click(section->windowModeGroup()->button(0));
    EXPECT_TRUE(section->resetWindowPositionButton()->isHidden());

    // Id 0 comes last on purpose. Clicking a radio button that is already checked changes nothing,
    // so if 0 were the starting choice, clicking it first would not prove that it writes its
    // value.
    const std::vector<std::pair<int, QString>> styles{{1, "category"}, {2, "hidden"}, {0, "circle"}};
    for (const auto& [id, raw] : styles) {
        click(section->pageIndicatorGroup()->button(id));
        EXPECT_EQ(defaults().string(QStringLiteral("PageSelectorStyle")), raw);
    }
}

TEST_F(AppearanceSectionTest, BackgroundRowsEditTheCurrentModesOwnValues) {
    // The two modes get different opacities, so a slider bound to the wrong mode shows up as a
    // wrong number.
    configuration.setLiquidGlassBackgroundOpacity(0.3);
    configuration.setSolidBackgroundOpacity(1.0);
    AppearanceSection* section = makeSection();
    choose(section->backgroundPicker(), 2);
    EXPECT_EQ(configuration.backgroundMode(), BackgroundMode::solidColor);
    // The slider counts in thousandths: the stored 1.0 reads as 1000, setting 250 stores 0.25, and
    // the 0.3 of the glass mode reads as 300 further down.
    EXPECT_EQ(section->backgroundOpacity().slider->value(), 1000);
    section->backgroundOpacity().slider->setValue(250);
    EXPECT_DOUBLE_EQ(configuration.solidBackgroundOpacity(), 0.25);
    // The slider edit went to the solid mode alone. A value shared between modes would have turned
    // this into 0.25.
    EXPECT_DOUBLE_EQ(configuration.liquidGlassBackgroundOpacity(), 0.3);
    choose(section->backgroundPicker(), 0);
    EXPECT_EQ(section->backgroundOpacity().slider->value(), 300);
    EXPECT_EQ(section->backgroundColorWell()->color(), configuration.liquidGlassBackgroundColor());

    // The image mode has neither colour nor opacity, so those rows give way to the image block. No
    // picture has been chosen yet, which is why the remove button and the caption inside it stay
    // hidden.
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
    // QFontInfo reports the size of the font really in use. QFont::pixelSize() would give -1 for a
    // font whose size was set in points.
    const int body = QFontInfo(section->backgroundPicker()->font()).pixelSize();
    // The sizes in the table below are fixed numbers that assume a body text of 13 pixels, so the
    // test stops here if that does not hold.
    ASSERT_EQ(body, 13);
    for (const AppearanceSection::OpacityBlock* block :
         {&section->backgroundOpacity(), &section->groupOpacity()}) {
        const struct {
            const char* key;
            int pixels;
        } cases[] = {{"transparency", 13}, {"transparent", 11}, {"opaque", 11}};
        for (const auto& c : cases) {
            // The labels are found by object name, which has to equal the key in the table.
            // Renaming one makes the assertion below stop the test before the null pointer is
            // used.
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
    // Zero is a value of its own here and must be stored as such, not taken for a missing setting
    // that falls back to the default.
    EXPECT_DOUBLE_EQ(configuration.solidGroupOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(configuration.liquidGlassGroupOpacity(), 0.5);
    // One post comes from the change of style and one from moving the slider, so an opacity edit
    // is announced under the style notification too.
    EXPECT_EQ(posts, 2);
    click(section->compactGroupToggle());
    EXPECT_EQ(configuration.compactGroupView(), !true);
    // The observer writes to the local counter by reference and the default center outlives this
    // test, so it has to be removed before the counter goes away.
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
        // Once both paths are used up the handler answers with nothing, which stands for a
        // cancelled panel. The third click below relies on this.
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
    // A successful import deletes the file it replaces. The path had to be copied beforehand,
    // since the configuration now names the new file.
    EXPECT_FALSE(QFile::exists(first));
    const QString second = *configuration.customBackgroundImagePath();
    EXPECT_TRUE(QFile::exists(second));

    click(section->chooseImageButton()); // cancelled
    EXPECT_EQ(*configuration.customBackgroundImagePath(), second);

    click(section->removeImageButton());
    EXPECT_FALSE(configuration.customBackgroundImageName());
    EXPECT_TRUE(section->removeImageButton()->isHidden());
    // Removing only clears the stored name. Unlike a replacement, it leaves the imported file on
    // disk.
    EXPECT_TRUE(QFile::exists(second));
}

TEST_F(AppearanceSectionTest, TheCurrentImageRowIsInTheChosenLanguage) {
    const QString source = env->home() + "/pictures/one.png";
    QDir().mkpath(QFileInfo(source).path());
    ASSERT_TRUE(test::solidImage(4, 4, Qt::blue).save(source));
    ASSERT_TRUE(configuration.importBackgroundImage(source));
    configuration.setBackgroundMode(BackgroundMode::customImage);
    AppearanceSection* section = makeSection();
    const QString name = *configuration.customBackgroundImageName();
    QLabel* caption = section->currentImageCaption();
    ASSERT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->text(), "Current: " + name);
    for (const char* code : {"de", "fr"}) {
        SCOPED_TRACE(code);
        languages->setCurrentLanguage(QString::fromLatin1(code));
        // The expected text is read from this bundle, so the comparison is worth something only
        // once the bundle belongs to the language just chosen.
        ASSERT_TRUE(languages->bundleMatchesLanguage());
        const QString format = languages->bundle()->lookup(QStringLiteral("background_current_image"));
        EXPECT_EQ(caption->text(), formatLocalized(format, {name}));
        EXPECT_TRUE(caption->text().endsWith(name)) << caption->text().toStdString();
        // Rules out the English text, which would also end with the name and so pass the check
        // above.
        EXPECT_FALSE(caption->text().startsWith(QStringLiteral("Current"))) << caption->text().toStdString();
        EXPECT_TRUE(caption->isVisible());
    }
    // Without a picture the row is empty and hidden, whatever the language.
    configuration.setCustomBackgroundImageName(std::nullopt);
    EXPECT_TRUE(caption->text().isEmpty());
    EXPECT_TRUE(caption->isHidden());
}

TEST_F(AppearanceSectionTest, AChoiceThatCannotBeReadShowsAnErrorAndKeepsThePicture) {
    const QString source = env->home() + "/pictures/";
    QDir().mkpath(source);
    ASSERT_TRUE(test::solidImage(4, 4, Qt::blue).save(source + "one.png"));
    const QByteArray png = test::encoded(test::detailedPicture(), "PNG");
    // Half of the encoded bytes still begin like a proper PNG, so looking at the start of the file
    // is not enough to refuse it; the picture data breaks off.
    ASSERT_TRUE(test::writeBytes(source + "cut.png", png.left(png.size() / 2)));
    // 60000 by 60000 is 3.6 billion pixels, about 14.4 GB at four bytes each, far more than a
    // background picture may take to decode.
    ASSERT_TRUE(test::writeBytes(source + "huge.png", test::pngClaiming(60000, 60000)));
    // Opening a pipe for reading normally blocks until somebody writes to it, so code that simply
    // opened this choice would hang the test instead of failing it.
    ASSERT_TRUE(test::makeFifo(source + "pipe.png"));
    ASSERT_TRUE(test::writeLargePicture(source + "photo.jpg", "JPEG"));
    QStringList answers;
    Dialogs::setFilePanelHandler(
        [&answers](const Dialogs::FilePanel&) -> std::optional<QString> { return answers.takeFirst(); });
    std::vector<Dialogs::Alert> alerts;
    Dialogs::setAlertHandler([&alerts](const Dialogs::Alert& alert) {
        alerts.push_back(alert);
        return 0;
    });
    configuration.setBackgroundMode(BackgroundMode::customImage);
    AppearanceSection* section = makeSection();
    answers << source + "one.png";
    click(section->chooseImageButton());
    ASSERT_TRUE(configuration.customBackgroundImageName());
    const QString current = *configuration.customBackgroundImageName();
    const QString currentPath = *configuration.customBackgroundImagePath();
    EXPECT_TRUE(alerts.empty());

    for (const char* name : {"cut.png", "huge.png", "pipe.png"}) {
        SCOPED_TRACE(name);
        alerts.clear();
        answers << source + QLatin1String(name);
        click(section->chooseImageButton());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, QStringLiteral("Could Not Use This Picture"));
        EXPECT_TRUE(alerts[0].informativeText.contains(QLatin1String(name)));
        EXPECT_EQ(configuration.customBackgroundImageName(), current);
        EXPECT_TRUE(QFile::exists(currentPath));
        EXPECT_EQ(section->currentImageCaption()->text(), "Current: " + current);
        // The folder must hold the current picture and nothing else, so a refused choice may not
        // leave a partial copy behind.
        EXPECT_EQ(QDir(QFileInfo(currentPath).path()).entryList(QDir::Files), QStringList{current});
    }

    // A photograph too large to decode whole is a good choice.
    alerts.clear();
    answers << source + "photo.jpg";
    click(section->chooseImageButton());
    EXPECT_TRUE(alerts.empty());
    EXPECT_NE(configuration.customBackgroundImageName(), current);
    // The old picture goes only now that a new one has been accepted; after the three refusals it
    // was still there.
    EXPECT_FALSE(QFile::exists(currentPath));
}

TEST_F(AppearanceSectionTest, RemoveImageTakesThePictureOffTheWindowAtOnce) {
    test::GridSettingsScope scope;
    // The background view is given no configuration of its own, so the section has to edit the
    // shared one for its changes to reach the view.
    Configuration& shared = Configuration::shared();
    const QString source = env->home() + "/pictures/green.png";
    QDir().mkpath(QFileInfo(source).path());
    ASSERT_TRUE(test::solidImage(40, 20, QColor(10, 200, 30)).save(source));
    Dialogs::setFilePanelHandler(
        [&source](const Dialogs::FilePanel&) { return std::optional<QString>(source); });
    shared.setBackgroundMode(BackgroundMode::customImage);
    shared.setBlurCustomBackground(false);
    shared.setCustomBackgroundImageName(std::nullopt);
    BackgroundView background;
    background.resize(200, 100);
    AppearanceSection* section =
        showScrolled(std::make_unique<AppearanceSection>(nullptr, shared, *languages));
    click(section->chooseImageButton());
    // The picture does not have to be there as soon as the click returns, so the test waits for it
    // before removing it again.
    ASSERT_TRUE(test::settle([&] { return background.hasPicture(); }));
    ASSERT_EQ(background.layer(), BackgroundView::Layer::picture);

    click(section->removeImageButton());
    MainQueue::drain();
    EXPECT_FALSE(background.hasPicture());
    // The mode is still the custom image. With no picture to draw, the view falls back to the
    // glass layer.
    EXPECT_EQ(background.layer(), BackgroundView::Layer::glass);
    QImage shown(background.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::white);
    background.render(&shown);
    // The picture and the view both have sides of 2 to 1, so the picture would fill the view and
    // colour this middle pixel if it were still drawn.
    EXPECT_NE(shown.pixel(100, 50), qRgb(10, 200, 30));
    shared.setCustomBackgroundImageName(std::nullopt);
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
    // The changes above queue effects of their own. They are run and then cleared away so that
    // what is recorded from here on comes from the reset alone.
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
    // This value was not touched above, so 0.3 is simply the glass default; the solid mode goes
    // back to 1.0, not to a default common to both.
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
    // The frame reset does not depend on any setting having changed, so it is the one call a
    // second reset still makes.
    EXPECT_EQ(shellCalls, QStringList{"resetFrame"});
    EXPECT_TRUE(activation->policies.empty());
}

} // namespace
