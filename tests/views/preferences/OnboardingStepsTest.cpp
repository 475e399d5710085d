// The welcome-to-gestures steps on their own: the language rows switch the
// language at once and keep their names; the appearance rows store their
// setting at once (a window-mode click also switches the window, every
// time) and their marks follow the settings; the gesture pickers read and
// write the flow's selections.

#include "settings/Configuration.h"
#include "settings/Language.h"
#include "settings/ReactiveLocalizedText.h"
#include "views/preferences/OnboardingAppearanceStep.h"
#include "views/preferences/OnboardingFixture.h"
#include "views/preferences/OnboardingGesturesStep.h"
#include "views/preferences/OnboardingLanguageStep.h"
#include "views/preferences/OnboardingSelectionRow.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

using namespace mosaro;
using namespace mosaro::test;

namespace {

using OnboardingStepsTest = OnboardingTest;

// Each test shows one step, works its controls and compares the widgets with the values behind
// them, then changes a value from outside and looks again. Languages go through the fixture's
// manager, appearance through a Configuration on a temporary file, and gestures through local
// variables reached by getters and setters. This helper returns the names of the selected rows as
// a list, so two marks at once would fail a comparison, and checks each row's checkmark on the
// way. A widget counts as visible only while its window is shown, so the step must be on screen
// first.
QStringList selectedRows(const QList<OnboardingSelectionRow*>& rows) {
    QStringList names;
    for (OnboardingSelectionRow* row : rows) {
        if (row->isSelected()) {
            names << row->objectName();
        }
        EXPECT_EQ(row->findChild<QLabel*>("checkmark")->isVisible(), row->isSelected());
    }
    return names;
}

TEST_F(OnboardingStepsTest, LanguageRowsSwitchAtOnceAndKeepTheirNativeNames) {
    OnboardingLanguageStep step(nullptr, *languages);
    showActive(step, {520, 400});
    const auto& all = Language::allLanguages();
    // Read again after the switch to Japanese and compared with the same list, which proves that
    // the names are not translated with the rest.
    const auto rowTexts = [&] {
        QStringList texts;
        for (const Language& language : all) {
            QPushButton* row = step.rowFor(language.code);
            texts << row->findChild<QLabel*>("flag")->text() + " " +
                         row->findChild<QLabel*>("native_name")->text();
        }
        return texts;
    };
    QStringList expected;
    for (const Language& language : all) {
        expected << language.flag + " " + language.nativeName;
    }
    EXPECT_EQ(rowTexts(), expected);
    // Collects every marked row rather than stopping at the first, so a mark left behind on the
    // old language would show as a second code.
    const auto checked = [&] {
        QStringList codes;
        for (const Language& language : all) {
            QPushButton* row = step.rowFor(language.code);
            if (row->property("selected").toBool()) {
                codes << language.code;
                EXPECT_TRUE(row->findChild<QLabel*>("checkmark")->isVisible());
            }
        }
        return codes;
    };
    EXPECT_EQ(checked(), QStringList{"en"});

    // The language in use is stored again; nothing else changes.
    languageDefaults.remove(LanguageManager::languageKey);
    QTest::mouseClick(step.rowFor("en"), Qt::LeftButton);
    // The fixture had stored "en" itself. With the key removed beforehand, finding it here shows
    // that the click wrote it.
    EXPECT_EQ(languageDefaults.string(LanguageManager::languageKey), "en");
    EXPECT_EQ(checked(), QStringList{"en"});

    // Fetched before the switch and read after it, so the existing label has to change its text.
    auto* title = step.findChild<ReactiveLocalizedText*>("onboarding_language_title");
    QTest::mouseClick(step.rowFor("ja"), Qt::LeftButton);
    EXPECT_EQ(languages->currentLanguage(), "ja");
    EXPECT_EQ(languageDefaults.string(LanguageManager::languageKey), "ja");
    EXPECT_EQ(checked(), QStringList{"ja"});
    EXPECT_EQ(title->text(), tableText("ja", "onboarding_language_title"));
    EXPECT_EQ(rowTexts(), expected);
    // A switch made elsewhere moves the mark too.
    languages->setCurrentLanguage("nl");
    EXPECT_EQ(checked(), QStringList{"nl"});
}

TEST_F(OnboardingStepsTest, AppearanceRowsStoreAtOnceAndTheirMarksFollowTheSettings) {
    // The file starts out empty, so the first marks checked below are the configuration's
    // defaults. The step uses config, which uses defaults, so they are declared in that order and
    // outlive it.
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("config.plist"));
    Configuration config(defaults);
    // The callback reads the mode from the configuration when it runs. A click on "window" adds
    // "window" only if the setting was stored first; the other way round it would add
    // "full_screen".
    QStringList applied;
    OnboardingAppearanceStep step(nullptr, config, *languages,
                                  [&] { applied << enumRaw(config.windowMode()); });
    showActive(step, {520, 500});
    EXPECT_EQ(selectedRows(step.windowModeRows()), QStringList{"full_screen"});
    EXPECT_EQ(selectedRows(step.pageSelectorRows()), QStringList{"page_indicator_dots_classic"});
    EXPECT_EQ(step.windowModeRows()[0]->icon(), "macwindow.on.rectangle");

    // applied is the whole list so far, not the share of one click. Page-selector clicks therefore
    // repeat the previous list, which shows that they leave the window alone.
    struct Click {
        const char* row;
        const char* key;
        const char* stored;
        QStringList applied;
    };
    const std::vector<Click> clicks{
        {"window", "WindowMode", "window", {"window"}},
        {"window", "WindowMode", "window", {"window", "window"}}, // again, with the same mode
        {"full_screen", "WindowMode", "full_screen", {"window", "window", "full_screen"}},
        {"page_indicator_hidden", "PageSelectorStyle", "hidden", {"window", "window", "full_screen"}},
        {"page_indicator_category_labels",
         "PageSelectorStyle",
         "category",
         {"window", "window", "full_screen"}},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.row);
        QTest::mouseClick(step.findChild<OnboardingSelectionRow*>(c.row), Qt::LeftButton);
        // The stored value is not always the row's name: page_indicator_category_labels is stored
        // as "category".
        EXPECT_EQ(defaults.string(c.key), c.stored);
        EXPECT_EQ(applied, c.applied);
        EXPECT_TRUE(step.findChild<OnboardingSelectionRow*>(c.row)->isSelected());
    }
    EXPECT_EQ(selectedRows(step.windowModeRows()), QStringList{"full_screen"});
    EXPECT_EQ(selectedRows(step.pageSelectorRows()), QStringList{"page_indicator_category_labels"});

    // Changed elsewhere.
    config.setWindowMode(WindowMode::window);
    // The circle style belongs to the row named page_indicator_dots_classic, as the check below
    // shows.
    config.setPageSelectorStyle(PageSelectorStyle::circle);
    EXPECT_EQ(selectedRows(step.windowModeRows()), QStringList{"window"});
    EXPECT_EQ(selectedRows(step.pageSelectorRows()), QStringList{"page_indicator_dots_classic"});
}

TEST_F(OnboardingStepsTest, GesturePickersShowTheSelectionsAndWriteThemBack) {
    // The step's getters and setters hold references to these locals, so they are declared before
    // it.
    HotCorner corner = HotCorner::topRight;
    PinchFingerCount pinch = PinchFingerCount::disabled;
    QStringList writes;
    OnboardingGesturesStep step({[&] { return corner; },
                                 [&](HotCorner c) {
                                     corner = c;
                                     writes << rawValue(c);
                                 }},
                                {[&] { return pinch; },
                                 [&](PinchFingerCount p) {
                                     pinch = p;
                                     writes << QString::number(rawValue(p));
                                 }},
                                nullptr, *languages);
    showActive(step, {520, 400});
    const auto items = [](const QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
        }
        return texts;
    };
    const auto texts = [](const QString& code, const QStringList& keys) {
        QStringList out;
        for (const QString& key : keys) {
            out << tableText(code, key);
        }
        return out;
    };
    // The order is part of the check, since the choices below are made by index: pinch index 2 is
    // four_fingers, corner index 0 is disabled.
    const QStringList cornerKeys{"disabled", "top_left", "top_right", "bottom_left", "bottom_right"};
    const QStringList pinchKeys{"disabled", "three_fingers", "four_fingers"};
    EXPECT_EQ(items(step.hotCornerPicker()), texts("en", cornerKeys));
    EXPECT_EQ(items(step.pinchPicker()), texts("en", pinchKeys));
    EXPECT_EQ(step.hotCornerPicker()->currentText(), tableText("en", "top_right"));
    EXPECT_EQ(step.pinchPicker()->currentText(), tableText("en", "disabled"));
    EXPECT_LE(step.hotCornerPicker()->maximumWidth(), 200);
    EXPECT_TRUE(writes.isEmpty()); // showing writes nothing

    // Set from code, without a click, and still written back, so the step reacts to any change of
    // index. Both calls do change it: pinch goes from 0 to 2, corner from 2 to 0.
    step.pinchPicker()->setCurrentIndex(2);
    step.hotCornerPicker()->setCurrentIndex(0);
    // The raw values differ in kind: the pinch is written as the number 4, the corner as the text
    // "Disabled", with a capital unlike its string key.
    EXPECT_EQ(writes, (QStringList{"4", "Disabled"}));
    EXPECT_EQ(pinch, PinchFingerCount::four);
    EXPECT_EQ(corner, HotCorner::disabled);

    languages->setCurrentLanguage("fr");
    EXPECT_EQ(items(step.hotCornerPicker()), texts("fr", cornerKeys));
    EXPECT_EQ(items(step.pinchPicker()), texts("fr", pinchKeys));
    // The item texts are replaced, yet the choice made above must survive. Together with the
    // unchanged number of writes this means that new texts must not pass for a new index.
    EXPECT_EQ(step.pinchPicker()->currentText(), tableText("fr", "four_fingers"));
    EXPECT_EQ(writes.size(), 2); // re-translating is no choice
}

} // namespace
