// The glass surface: its tint, corners and appearance, that clicks pass
// through it, and pictures of it behind the toolbar and a panel.

#include "views/overlays/LiquidGlassView.h"
#include "platform/Appearance.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"
#include "views/main/BackgroundView.h"
#include "views/toolbar/SearchToolbarView.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Renders the widget with its children over white. Passing DrawChildren alone leaves out
// DrawWindowBackground, so translucent parts blend with the white fill and not with the palette's
// window colour.
QImage paintOnWhite(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class LiquidGlassTest : public test::EnvironmentTest {
protected:
    // The override is static and would outlive the test, so it is removed after each one.
    void TearDown() override { Appearance::overrideDark(std::nullopt); }
};

} // namespace

TEST_F(LiquidGlassTest, TheTintIsTheColourAtExactlyTheOpacity) {
    // The colour's own alpha is replaced, not multiplied: a faint colour at
    // full opacity covers the material completely.
    struct Case {
        QColor color;
        double opacity;
        QColor centre; // what the middle of the surface shows
    };
    // The second case tells replacing from multiplying: with alpha 40 multiplied in, the tint
    // would cover only about 16 % and the centre would not be pure (200, 0, 0).
    const Case cases[] = {
        {QColor(200, 0, 0), 1.0, QColor(200, 0, 0)},
        {QColor(200, 0, 0, 40), 1.0, QColor(200, 0, 0)},
        {QColor(0, 0, 200, 255), 1.0, QColor(0, 0, 200)},
    };
    for (const Case& c : cases) {
        LiquidGlassView glass(12, c.color, c.opacity);
        glass.resize(120, 80);
        // Exact comparison works because 1.0 survives QColor's 16-bit alpha unchanged. A case with
        // 0.3 would come back as roughly 0.300008 and would need a tolerance.
        EXPECT_EQ(glass.tintColor().alphaF(), float(c.opacity));
        EXPECT_EQ(paintOnWhite(glass).pixelColor(60, 60), c.centre)
            << c.color.name(QColor::HexArgb).toStdString();
    }
    // Opacities out of range are held to 0...1.
    LiquidGlassView glass(0, Qt::red, 3);
    // The constructor holds 3 to 1 and the setter holds -1 to 0, so both ways in are covered.
    EXPECT_EQ(glass.opacity(), 1.0);
    glass.setOpacity(-1);
    EXPECT_EQ(glass.opacity(), 0.0);
}

TEST_F(LiquidGlassTest, RoundsItsCornersOnlyWithAPositiveRadius) {
    // Zero and a negative radius both mean square corners. With 16 the corner pixel stays outside
    // the shape and keeps the white fill.
    for (double radius : {0.0, -4.0, 16.0}) {
        LiquidGlassView glass(radius, Qt::black, 1);
        glass.resize(100, 60);
        const QImage image = paintOnWhite(glass);
        EXPECT_EQ(image.pixelColor(50, 30), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(0, 0) == QColor(Qt::white), radius > 0) << radius;
    }
    // A radius larger than the surface allows gives a capsule, still painted.
    LiquidGlassView capsule(500, Qt::black, 1);
    // A height of 20 leaves room for a corner radius of 10 at most, far below the 500 asked for.
    capsule.resize(100, 20);
    EXPECT_EQ(paintOnWhite(capsule).pixelColor(50, 10), QColor(Qt::black));
}

TEST_F(LiquidGlassTest, TheMaterialFollowsTheAppearanceUnlessOneIsChosen) {
    // No tint: what shows is the material over a white window.
    LiquidGlassView glass(0, Qt::red, 0);
    glass.resize(60, 60);
    Appearance::overrideDark(false);
    // The same glass is painted again after each switch, so a change of appearance has to reach a
    // surface that already exists.
    const int light = paintOnWhite(glass).pixelColor(30, 50).lightness();
    Appearance::overrideDark(true);
    const int dark = paintOnWhite(glass).pixelColor(30, 50).lightness();
    // Demands a clear gap, not just any difference: if light reads 240, dark must be below 160.
    EXPECT_LT(dark + 80, light);

    // The override is still dark here, so getting the light reading back shows that the chosen
    // appearance wins. The lines after it check the opposite pair.
    glass.setAppearance(LiquidGlassView::Appearance::light);
    EXPECT_EQ(paintOnWhite(glass).pixelColor(30, 50).lightness(), light);
    Appearance::overrideDark(false);
    glass.setAppearance(LiquidGlassView::Appearance::dark);
    EXPECT_EQ(paintOnWhite(glass).pixelColor(30, 50).lightness(), dark);
}

TEST_F(LiquidGlassTest, ClicksReachTheParentAndTheSurfaceFollowsItsSize) {
    QWidget panel;
    panel.resize(200, 100);
    auto* button = new QWidget(&panel);
    button->setGeometry(10, 10, 40, 40);
    auto* glass = new LiquidGlassView(8, Qt::black, 0.3, &panel);
    // The glass was created after the button and would therefore be stacked in front of it.
    // Filling the parent must also send it to the back.
    glass->fillParent();
    EXPECT_EQ(glass->geometry(), panel.rect());
    // At the back: the content added before it stays in front.
    EXPECT_EQ(panel.childAt(20, 20), button);
    // childAt skips children that are transparent to the mouse, so null at a spot covered only by
    // glass means the panel itself gets the click.
    EXPECT_EQ(panel.childAt(150, 80), nullptr);
    EXPECT_EQ(glass->focusPolicy(), Qt::NoFocus);
    // Shown first because Qt holds back the resize event of a hidden widget until it is shown, and
    // the glass has to follow the new size at once.
    panel.show();
    panel.resize(320, 240);
    EXPECT_EQ(glass->geometry(), QRect(0, 0, 320, 240));
}

TEST_F(LiquidGlassTest, TheWindowBackgroundIsTheSameSurfaceWithTheSettings) {
    test::GridSettingsScope settings;
    Configuration& config = Configuration::shared();
    config.setLiquidGlassBackgroundColor(QColor(10, 20, 30, 100));
    config.setLiquidGlassBackgroundOpacity(0.6);
    BackgroundView background;
    background.resize(300, 200);
    // The stored colour's alpha of 100, about 0.39, must give way to the configured opacity of
    // 0.6.
    EXPECT_EQ(background.glassTint(), QColor::fromRgbF(10 / 255.f, 20 / 255.f, 30 / 255.f, 0.6f));
    for (bool dark : {false, true}) {
        Appearance::overrideDark(dark);
        // Built anew for each appearance with the same colour and opacity, so both surfaces are
        // painted under equal conditions and the pixels can be compared exactly.
        LiquidGlassView same(0, QColor(10, 20, 30, 100), 0.6);
        same.resize(background.size());
        EXPECT_EQ(paintOnWhite(background).pixelColor(150, 150), paintOnWhite(same).pixelColor(150, 150))
            << dark;
    }
}

namespace {

// A desktop picture behind the window.
class Desktop : public QWidget {
protected:
    // Paints strong colours and stripes, so that translucent layers above stand out in the saved
    // pictures.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(40, 120, 170));
        sky.setColorAt(0.5, QColor(230, 190, 90));
        sky.setColorAt(1, QColor(190, 70, 90));
        painter.fillRect(rect(), sky);
        painter.setPen(QPen(QColor(255, 255, 255, 120), 6));
        // Each stripe rises to the right by the full height. Starting at -height fills the upper
        // left too: at 900 by 560 the first one runs from (-560, 560) to (0, 0).
        for (int x = -height(); x < width(); x += 60) {
            painter.drawLine(x, height(), x + height(), 0);
        }
    }
};

} // namespace

TEST_F(LiquidGlassTest, PicturesBehindTheToolbarAndAPanelInLightAndDark) {
    test::GridSettingsScope settings;
    Configuration::shared().setWindowMode(WindowMode::window);
    // Declared outside the loop so that it outlives every toolbar, which is given only a plain
    // pointer to it.
    std::unique_ptr<MosaroState> state = test::emptyState(env->home());
    for (bool dark : {false, true}) {
        Appearance::overrideDark(dark);
        // Owns everything built below through Qt's parent links, so each round ends with the whole
        // window destroyed before the next appearance is set.
        Desktop desktop;
        desktop.resize(900, 560);
        auto* window = new QWidget(&desktop);
        window->setGeometry(40, 30, 820, 500);
        auto* background = new BackgroundView(window);
        background->setGeometry(window->rect());
        SearchToolbarView::Inputs inputs;
        inputs.database = state.get();
        auto* toolbar = new SearchToolbarView(inputs, window);
        // The toolbar must have its final width before the next line can centre it.
        toolbar->adjustSize();
        toolbar->move((window->width() - toolbar->width()) / 2, 12);

        auto* panel = new QWidget(window);
        panel->setGeometry(230, 140, 360, 200);
        auto* glass = new LiquidGlassView(14, dark ? Qt::black : Qt::white, 0.25, panel);
        glass->fillParent();
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(20, 20, 20, 20);
        auto* label = new QLabel(QStringLiteral("A panel on glass"), panel);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        label->setPalette(palette);
        layout->addWidget(label);
        layout->addStretch();

        // Showing and then processing events lets the layouts settle before the picture is taken.
        desktop.show();
        QCoreApplication::processEvents();
        const QImage shot = desktop.grab().toImage();
        ASSERT_TRUE(shot.save(test::screenshotPath(dark ? QStringLiteral("glass-toolbar-panel-dark")
                                                        : QStringLiteral("glass-toolbar-panel-light"))));
        // The panel's glass lies over the window's: lighter in light, darker in dark.
        const QColor panelPixel = shot.pixelColor(40 + 230 + 180, 30 + 140 + 190);
        // In window coordinates this is (100, 450), left of the panel and below it, so only the
        // window's glass covers the desktop there.
        const QColor windowPixel = shot.pixelColor(40 + 100, 30 + 450);
        if (dark) {
            EXPECT_LT(panelPixel.lightness(), 90);
        } else {
            EXPECT_GT(panelPixel.lightness(), windowPixel.lightness());
        }
    }
}
