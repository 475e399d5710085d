// The sliders of the preferences and the wheel: a focused slider moves by
// its setting's steps, an unfocused one leaves the wheel to the form around
// it, which scrolls.

#include "views/preferences/PreferenceSlider.h"
#include "views/preferences/AppearanceSection.h"
#include "views/preferences/GridLayoutSection.h"
#include "views/preferences/PreferencesFixture.h"

#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <functional>

using namespace mosaro;
using namespace mosaro::test;

namespace {

class PreferenceSliderTest : public PreferencesTest {
protected:
    // One wheel notch over the middle of the widget as the window system
    // sends it (a spontaneous event: ignored, it goes on to the parents).
    static void wheel(QWidget* widget, int delta) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(widget, &event); // sendEvent would make it non-spontaneous
    }

    Configuration configuration{UserDefaults::standard()};
};

TEST_F(PreferenceSliderTest, TheWheelMovesAFocusedSliderBySettingStepsAndOtherwiseScrollsTheForm) {
    const int lines = QApplication::wheelScrollLines();
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    auto* layout = new GridLayoutSection(nullptr, form, configuration, *languages);
    auto* appearance = new AppearanceSection(form, configuration, *languages);
    column->addWidget(layout);
    column->addWidget(appearance);
    showScrolled(std::unique_ptr<QWidget>(form), {640, 400});
    QScrollBar* scroll = scroller->verticalScrollBar();

    struct Case {
        const char* name;
        QSlider* slider;
        std::function<double()> get;
        std::function<void(double)> set;
        double start;
        double focusedNotch; // what one notch up stores
    };
    const Case cases[] = {
        {"icon size", layout->iconSizeRow().slider, [&] { return configuration.preferredIconSize(); },
         [&](double v) { configuration.setPreferredIconSize(v); }, 128, 128.0 + 4 * lines},
        {"background transparency", appearance->backgroundOpacity().slider,
         [&] { return configuration.liquidGlassBackgroundOpacity(); },
         [&](double v) { configuration.setLiquidGlassBackgroundOpacity(v); }, 0.3, 0.3 + 0.01 * lines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(c.start);
        ASSERT_TRUE(c.slider->isVisible());
        scroller->ensureWidgetVisible(c.slider);

        // Unfocused: the form scrolls, the setting stays.
        ASSERT_FALSE(c.slider->hasFocus());
        const int before = scroll->value();
        const int delta = before < scroll->maximum() ? -120 : 120; // where there is room
        wheel(c.slider, delta);
        EXPECT_DOUBLE_EQ(c.get(), c.start);
        EXPECT_NE(scroll->value(), before) << "the form scrolled";

        // Focused: the slider moves by its steps, the form stays.
        scroller->ensureWidgetVisible(c.slider);
        c.slider->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.slider->hasFocus(); }));
        const int focusedAt = scroll->value();
        wheel(c.slider, 120);
        EXPECT_NEAR(c.get(), c.focusedNotch, 1e-9);
        EXPECT_EQ(scroll->value(), focusedAt);
        c.slider->clearFocus();
    }
}

} // namespace
