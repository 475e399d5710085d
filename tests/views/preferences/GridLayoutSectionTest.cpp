// The layout tab: the grid size goes through the resize action (asking
// first when a page would hold fewer cells), the sliders store stepped
// values, and the reset restores the look but never the size.

#include "views/preferences/GridLayoutSection.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "support/GridStateFixture.h"
#include "views/preferences/PositionedColorPicker.h"

#include <QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>

#include <cmath>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Runs the layout section against an open grid of 45 numbered items and a size of 5 rows by 7
// columns, which makes 35 cells. Tests move the steppers and sliders with keys or set values,
// click the buttons, then read the shared Configuration and the resize events recorded since
// baseline. Configuration is shared between tests, so SetUp sets the size again each time, and
// tests that depend on the window mode or the label settings set those themselves.
class GridLayoutSectionTest : public GridStateTest {
protected:
    void SetUp() override {
        GridStateTest::SetUp();
        open(tree({numbered("A", 35), numbered("B", 10)}));
        Configuration::shared().setMAX_ROWS(5);
        Configuration::shared().setMAX_COLS(7);
        // Taken last, so events sent while the tree opens and the size is set are not counted as
        // the test's own.
        baseline = analytics->events().size();
    }

    // Without actions the section gets a null manager, which leaves it nothing to carry out a
    // resize with.
    std::unique_ptr<GridLayoutSection> makeSection(bool withActions = true) {
        auto section = std::make_unique<GridLayoutSection>(withActions ? manager.get() : nullptr);
        section->resize(600, 900);
        section->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(section.get()));
        return section;
    }
    // Arrow keys until the stepper shows the value or stops at a limit.
    static void step(QSpinBox* box, int to) {
        box->setFocus();
        // Stops at the target or when a key press changes nothing. Asked for 20 rows from 5, it
        // goes 6, 7, 8, presses once more, finds 8 again and ends. The -1 start value only lets
        // the first round run.
        for (int last = -1; box->value() != to && box->value() != last;) {
            last = box->value();
            QTest::keyClick(box, box->value() < to ? Qt::Key_Up : Qt::Key_Down);
        }
    }
    // The resize events sent, as "rows x columns".
    QStringList resizes() const {
        // Events before baseline are skipped and other event names ignored, so an empty list means
        // that no resize was sent since then.
        QStringList out;
        const auto events = analytics->events();
        for (size_t i = baseline; i < events.size(); ++i) {
            const auto& e = events[i];
            if (e.name == QLatin1String("mosaromac_grid_resized")) {
                out << QStringLiteral("%1x%2")
                           .arg(e.properties["rows"].toInt())
                           .arg(e.properties["columns"].toInt());
            }
        }
        return out;
    }

    // Index of the first event that counts. A test that makes several resizes moves it forward to
    // look at each one alone.
    size_t baseline = 0;
};

TEST_F(GridLayoutSectionTest, AtLeastAsManyCellsResizesAtOnce) {
    struct Case {
        int rows, cols;
    };
    // Against 35 cells these give 36, 35 and 35, so an equal count doesn't ask either. The last
    // case is the unchanged size, and it still sends its event.
    for (const Case c : {Case{4, 9}, Case{7, 5}, Case{5, 7}}) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols);
        // The case before has left its own size behind, so each case starts again from 5 by 7, and
        // baseline moves past the earlier events.
        Configuration::shared().setMAX_ROWS(5);
        Configuration::shared().setMAX_COLS(7);
        baseline = analytics->events().size();
        auto section = makeSection();
        step(section->rowsStepper(), c.rows);
        step(section->columnsStepper(), c.cols);
        EXPECT_TRUE(section->summary()->text().contains(QString::number(c.rows * c.cols)));
        QTest::mouseClick(section->resizeButton(), Qt::LeftButton);
        EXPECT_FALSE(section->showConfirmWarning());
        EXPECT_EQ(resizes(), QStringList{QStringLiteral("%1x%2").arg(c.rows).arg(c.cols)});
        EXPECT_EQ(Configuration::shared().MAX_ROWS(), c.rows);
        EXPECT_EQ(Configuration::shared().MAX_COLS(), c.cols);
    }
}

TEST_F(GridLayoutSectionTest, FewerCellsAskFirstAndCancelPutsTheSteppersBack) {
    auto section = makeSection();
    // 4 by 7 is 28 cells, fewer than the present 35, so the button only opens the question and
    // sends nothing.
    step(section->rowsStepper(), 4);
    QTest::mouseClick(section->resizeButton(), Qt::LeftButton);
    ASSERT_TRUE(section->showConfirmWarning());
    EXPECT_TRUE(section->resizeButton()->isHidden());
    EXPECT_FALSE(section->confirmation()->isHidden());
    EXPECT_TRUE(resizes().isEmpty());

    QTest::mouseClick(section->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(section->showConfirmWarning());
    // Cancel restores the steppers from the size in use, so the 4 doesn't linger for the next
    // click.
    EXPECT_EQ(section->rowsStepper()->value(), 5);
    EXPECT_EQ(section->columnsStepper()->value(), 7);
    EXPECT_FALSE(section->resizeButton()->isHidden());
    EXPECT_TRUE(resizes().isEmpty());
    EXPECT_EQ(Configuration::shared().MAX_ROWS(), 5);
}

TEST_F(GridLayoutSectionTest, ResizeAnywayAppliesWhatTheSteppersShowThen) {
    auto section = makeSection();
    step(section->rowsStepper(), 4);
    QTest::mouseClick(section->resizeButton(), Qt::LeftButton);
    ASSERT_TRUE(section->showConfirmWarning());
    // Still editable while asking; the raised values go through unchecked.
    step(section->columnsStepper(), 8);
    QTest::mouseClick(section->resizeAnywayButton(), Qt::LeftButton);
    EXPECT_FALSE(section->showConfirmWarning());
    // 4 by 8 is 32 cells, still fewer than 35, yet no second question comes. The event carries
    // what the steppers show at the click, not the 4 by 7 that raised the warning.
    EXPECT_EQ(resizes(), QStringList{"4x8"});
    EXPECT_EQ(section->originalRows(), 4);
    EXPECT_EQ(section->originalCols(), 8);
    settle([this] { return Configuration::shared().MAX_COLS() == 8; });
}

TEST_F(GridLayoutSectionTest, SteppersStayInsideTheirLimits) {
    auto section = makeSection();
    // The targets 1 and 20 push the steppers as far as they go; the values to compare with are the
    // section's own limits.
    step(section->rowsStepper(), 1);
    step(section->columnsStepper(), 1);
    EXPECT_EQ(section->newRows(), GridLayoutSection::minRows);
    EXPECT_EQ(section->newCols(), GridLayoutSection::minCols);
    step(section->rowsStepper(), 20);
    step(section->columnsStepper(), 20);
    EXPECT_EQ(section->newRows(), GridLayoutSection::maxRows);
    EXPECT_EQ(section->newCols(), GridLayoutSection::maxCols);
    // 8 by 12 is 96 cells, more than 35, so the resize goes through without a question.
    QTest::mouseClick(section->resizeButton(), Qt::LeftButton);
    EXPECT_EQ(resizes(), QStringList{"8x12"});
}

TEST_F(GridLayoutSectionTest, WithoutActionsOnlyTheSectionsNumbersChange) {
    auto section = makeSection(false);
    step(section->columnsStepper(), 9);
    QTest::mouseClick(section->resizeButton(), Qt::LeftButton);
    // The section takes 9 as its own current size, while no event is sent and the configuration
    // keeps 7.
    EXPECT_EQ(section->originalCols(), 9);
    EXPECT_TRUE(resizes().isEmpty());
    EXPECT_EQ(Configuration::shared().MAX_COLS(), 7);
}

// While an AI change waits for Keep or Revert a new grid size would reflow
// the change's tree: it is refused with a message, the steppers go back and
// the size stays.
TEST_F(GridLayoutSectionTest, ANewSizeWhileAnAIChangeWaitsIsRefusedAndTheStepperGoesBack) {
    auto section = makeSection();
    QStringList shown;
    // Messages are gathered at each change, so a toast that has gone by the time of the check is
    // still seen.
    QObject::connect(toasts.get(), &ToastManager::toastsChanged, section.get(), [&] {
        for (const Toast& t : toasts->toasts()) {
            shown << t.message;
        }
    });
    state->isAIPendingConfirmation = true;
    const QString before = layout(root());
    // 5 by 9 is 45 cells, more than 35, so the fewer-cells question can't be what holds this
    // resize back; only the pending flag can.
    step(section->columnsStepper(), 9);
    QTest::mouseClick(section->resizeButton(), Qt::LeftButton);
    EXPECT_TRUE(resizes().isEmpty());
    EXPECT_EQ(Configuration::shared().MAX_COLS(), 7);
    EXPECT_EQ(section->columnsStepper()->value(), 7);
    EXPECT_EQ(section->originalCols(), 7);
    EXPECT_EQ(layout(root()), before);
    // Moves the fixture's clock on and handles waiting events, so that a toast shown late would be
    // caught as well.
    time.advance(0.5);
    QCoreApplication::processEvents();
    // A toast that stays up is gathered again at every change, so repeats are dropped before the
    // list is compared with the single message.
    shown.removeDuplicates();
    EXPECT_EQ(shown, QStringList{localized("ai_change_waits_keep_or_revert_first")});
    // With the flag cleared the same steps succeed, and 5x9 is the only event, so the refused try
    // left neither a block nor a delayed resize.
    state->isAIPendingConfirmation = false;
    step(section->columnsStepper(), 9);
    QTest::mouseClick(section->resizeButton(), Qt::LeftButton);
    EXPECT_EQ(resizes(), QStringList{"5x9"});
}

TEST(GridLayoutSnap, StepsFromTheLowerEndAndStaysInRange) {
    struct Case {
        double v, lower, upper, step, expected;
    };
    // Steps count from the lower end and halves go up: 50 is 0.5 steps above 48 and gives 52,
    // while 49.9 is 0.475 steps above and gives 48. 12.5 from 8 is 4.5 steps and gives 13, where
    // rounding halves to even would give 12. Values outside the range take the nearer end, and NaN
    // takes the lower one.
    const std::vector<Case> cases{
        {12.842592592592592, 0, 25, 0.5, 13.0},
        {12.7, 0, 25, 0.5, 12.5},
        {12.75, 0, 25, 0.5, 13.0},
        {50, 48, 192, 4, 52},
        {49.9, 48, 192, 4, 48},
        {200, 48, 192, 4, 192},
        {-3, 8, 24, 1, 8},
        {std::nan(""), 8, 24, 1, 8},
        {12.5, 8, 24, 1, 13},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(GridLayoutSection::snapToStep(c.v, c.lower, c.upper, c.step), c.expected) << c.v;
    }
}

TEST(GridLayoutFormat, PercentWithAtMostOneFractionDigit) {
    // Pins the decimal point and the percent sign, so the expected texts don't depend on the
    // machine's locale.
    QLocale::setDefault(QLocale::English);
    EXPECT_EQ(GridLayoutSection::formatValue(4.0, true), QStringLiteral("4%"));
    EXPECT_EQ(GridLayoutSection::formatValue(12.842592592592592, true), QStringLiteral("12.8%"));
    EXPECT_EQ(GridLayoutSection::formatValue(128, false), QStringLiteral("128"));
}

TEST_F(GridLayoutSectionTest, SlidersStoreSteppedValuesAndThePaddingFollowsTheWindowMode) {
    Configuration& config = Configuration::shared();
    config.setWindowMode(WindowMode::fullScreen);
    config.setPageSidePaddingPercent(Configuration::defaultPageSidePaddingPercent);
    auto section = makeSection();
    // The default is shown as stored, rounded only for display. Snapped to steps of 0.5 it would
    // read 13.
    EXPECT_EQ(section->paddingRow().value->text(), QLocale().toString(12.8, 'f', 1) + QLocale().percent());

    section->iconSizeRow().slider->setValue(12); // 48 + 12 steps of 4
    EXPECT_DOUBLE_EQ(config.preferredIconSize(), 96);
    // Position 8 means 8 steps of 1 above the lower end of 8, hence 16.
    section->fontSizeRow().slider->setValue(8);
    EXPECT_DOUBLE_EQ(config.appLabelFontSize(), 16);
    // The default lies between two steps, so one key press must also bring the value onto a
    // multiple of 0.5.
    QTest::keyClick(section->paddingRow().slider, Qt::Key_Right);
    const double padding = config.pageSidePaddingPercent();
    EXPECT_DOUBLE_EQ(std::fmod(padding, 0.5), 0.0) << padding;

    // The same slider now edits the window's padding, and the full-screen value must stay as it
    // was.
    config.setWindowMode(WindowMode::window);
    const double windowPadding = config.windowSidePaddingPercent();
    section->paddingRow().slider->setValue(20); // 10
    EXPECT_DOUBLE_EQ(config.windowSidePaddingPercent(), 10);
    EXPECT_DOUBLE_EQ(config.pageSidePaddingPercent(), padding);
    // Shows that the window padding wasn't 10 beforehand, so the check above proves that the
    // slider stored it.
    EXPECT_NE(windowPadding, 10);
    config.setWindowMode(WindowMode::fullScreen);
}

TEST_F(GridLayoutSectionTest, TheKeysMoveTheSlidersBySettingSteps) {
    Configuration& config = Configuration::shared();
    config.setWindowMode(WindowMode::fullScreen);
    // The font row is hidden while labels are off, and its slider has to be on screen for the
    // keys.
    config.setShowAppLabels(true);
    auto section = makeSection();
    // Pointers to members let one loop pick the slider, set its start value and read the result
    // for different settings.
    struct Case {
        const char* name;
        const GridLayoutSection::SliderRow& (GridLayoutSection::*row)() const;
        void (Configuration::*set)(double);
        double (Configuration::*get)() const;
        double start;
        Qt::Key key;
        double expected; // a step of 4, 1 or 0.5 from the start
    };
    // The page keys don't move all sliders equally far: Page Up takes the icon size three steps,
    // from 128 to 140, while Page Down takes the font size one step, from 12 to 11.
    const Case cases[] = {
        {"icon right", &GridLayoutSection::iconSizeRow, &Configuration::setPreferredIconSize,
         &Configuration::preferredIconSize, 128, Qt::Key_Right, 132},
        {"icon left", &GridLayoutSection::iconSizeRow, &Configuration::setPreferredIconSize,
         &Configuration::preferredIconSize, 128, Qt::Key_Left, 124},
        {"icon page up", &GridLayoutSection::iconSizeRow, &Configuration::setPreferredIconSize,
         &Configuration::preferredIconSize, 128, Qt::Key_PageUp, 140},
        {"icon end", &GridLayoutSection::iconSizeRow, &Configuration::setPreferredIconSize,
         &Configuration::preferredIconSize, 128, Qt::Key_End, 192},
        {"font up", &GridLayoutSection::fontSizeRow, &Configuration::setAppLabelFontSize,
         &Configuration::appLabelFontSize, 12, Qt::Key_Up, 13},
        {"font page down", &GridLayoutSection::fontSizeRow, &Configuration::setAppLabelFontSize,
         &Configuration::appLabelFontSize, 12, Qt::Key_PageDown, 11},
        {"padding right", &GridLayoutSection::paddingRow, &Configuration::setPageSidePaddingPercent,
         &Configuration::pageSidePaddingPercent, 4, Qt::Key_Right, 4.5},
        {"padding left", &GridLayoutSection::paddingRow, &Configuration::setPageSidePaddingPercent,
         &Configuration::pageSidePaddingPercent, 4, Qt::Key_Left, 3.5},
    };
    for (const Case& c : cases) {
        // The start value is set in the configuration while the section is open, so the slider
        // must follow it before the key arrives. If it stayed at 132 after the first case, Left
        // would give 128 and not 124.
        SCOPED_TRACE(c.name);
        (config.*c.set)(c.start);
        QTest::keyClick(((*section).*c.row)().slider, c.key);
        EXPECT_DOUBLE_EQ((config.*c.get)(), c.expected);
    }
}

TEST_F(GridLayoutSectionTest, LabelTogglesShowTheirRowsAndResetLeavesTheGridSize) {
    Configuration& config = Configuration::shared();
    config.setShowAppLabels(true);
    config.setUseCustomLabelColor(false);
    auto section = makeSection();
    EXPECT_TRUE(section->labelColorWell()->isHidden());
    // A check box reacts only over its indicator and text, so the click goes near the left edge;
    // the middle of a wide one could miss.
    QTest::mouseClick(section->customColorToggle(), Qt::LeftButton, {},
                      QPoint(8, section->customColorToggle()->height() / 2));
    EXPECT_TRUE(config.useCustomLabelColor());
    EXPECT_FALSE(section->labelColorWell()->isHidden());
    QTest::mouseClick(section->showLabelsToggle(), Qt::LeftButton, {},
                      QPoint(8, section->showLabelsToggle()->height() / 2));
    EXPECT_FALSE(config.showAppLabels());
    // isVisible is false as well when a parent is hidden, so this holds whether the widget or its
    // container was hidden.
    EXPECT_FALSE(section->fontSizeRow().row->isVisible());
    EXPECT_FALSE(section->customColorToggle()->isVisible());

    // 4 by 7 is fewer cells than 35, so this leaves a question open and an unapplied 4 in the
    // stepper when the reset comes.
    step(section->rowsStepper(), 4);
    QTest::mouseClick(section->resizeButton(), Qt::LeftButton);
    // Moves the look away from its defaults, so the reset has something to restore.
    config.setPreferredIconSize(64);
    config.setAppLabelColor(Qt::red);
    QTest::mouseClick(section->resetButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(config.preferredIconSize(), 128);
    EXPECT_DOUBLE_EQ(config.appLabelFontSize(), 12);
    EXPECT_TRUE(config.showAppLabels());
    EXPECT_FALSE(config.useCustomLabelColor());
    EXPECT_EQ(config.appLabelColor(), Configuration::defaultAppLabelColor());
    EXPECT_DOUBLE_EQ(config.pageSidePaddingPercent(), Configuration::defaultPageSidePaddingPercent);
    EXPECT_DOUBLE_EQ(config.windowSidePaddingPercent(), 4.0);
    EXPECT_EQ(config.MAX_ROWS(), 5);
    EXPECT_TRUE(section->showConfirmWarning()); // an open confirmation stays open
}

} // namespace
