// Pictures of the grid as it looks: a page of 35 generated applications over
// a desktop, in full-screen and in window mode, saved into the build tree.

#include "make-sample-apps/SampleApps.h"
#include "platform/Appearance.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"
#include "views/grid/IconLoader.h"
#include "views/grid/NonFocusCollectionView.h"
#include "views/grid/PageView.h"
#include "views/grid/SimpleCollectionViewItem.h"
#include "views/main/BackgroundView.h"
#include "views/main/ContainerView.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// A desktop picture behind the launcher window.
class Desktop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(38, 74, 140));
        sky.setColorAt(0.55, QColor(118, 82, 160));
        sky.setColorAt(1, QColor(226, 128, 104));
        painter.fillRect(rect(), sky);
    }
};

// The launcher's window content: the background under the pages container.
class Launcher : public QWidget {
public:
    Launcher(QWidget* parent, MosaroState& state) : QWidget(parent) {
        background = new BackgroundView(this);
        ContainerView::Inputs in;
        in.container = state.root();
        in.appState = &state;
        container = new ContainerView(std::move(in), this);
    }
    BackgroundView* background;
    ContainerView* container;

protected:
    void resizeEvent(QResizeEvent*) override {
        background->setGeometry(rect());
        container->setGeometry(rect().adjusted(0, 60, 0, -10)); // room for the toolbar above
    }
};

class Screenshots : public test::EnvironmentTest {
protected:
    void SetUp() override {
        Appearance::overrideDark(true); // white labels, as over a dark desktop
        tools::SampleOptions options;
        options.root = env->systemRoot();
        options.count = 35;
        samples = tools::makeSampleApps(options);
        ASSERT_TRUE(samples.ok()) << samples.errors.join("; ").toStdString();
        PagePtr page = state->root()->addPage();
        for (const tools::SampleBundle& bundle : samples.bundles) {
            page->insertItem(*test::sampleApp(bundle.name, bundle.bundleId));
        }
        test::addPages(state->root(), {35, 12});
    }
    void TearDown() override { Appearance::overrideDark(std::nullopt); }

    QImage shoot(QSize screen, QRect window) {
        Desktop desktop;
        desktop.resize(screen);
        Launcher launcher(&desktop, *state);
        launcher.setGeometry(window);
        desktop.show();
        // The icons are decoded in the background; wait for them, then paint.
        EXPECT_TRUE(test::settle([&] { return IconLoader::shared().pendingCount() == 0; }));
        QCoreApplication::processEvents();
        cells = launcher.container->pageView()->collectionView()->visibleCells().size();
        return desktop.grab().toImage();
    }

    test::GridSettingsScope settings;
    tools::SampleTree samples;
    std::unique_ptr<MosaroState> state = test::emptyState(env->home());
    std::size_t cells = 0;
};

} // namespace

TEST_F(Screenshots, APageOf35ApplicationsFullScreen) {
    const QImage shot = shoot(QSize(1440, 900), QRect(0, 0, 1440, 900));
    ASSERT_TRUE(shot.save(test::screenshotPath("grid-35-apps-full-screen")));
    EXPECT_EQ(cells, 35u);
    for (const AppPtr& app : MosaroModel::allItems(state->root()->pages[0])) {
        EXPECT_FALSE(app->iconCache.isNull()) << app->title.toStdString();
    }
}

TEST_F(Screenshots, APageOf35ApplicationsInWindowMode) {
    Configuration::shared().setWindowMode(WindowMode::window);
    const QImage shot = shoot(QSize(1440, 900), QRect(170, 90, 1100, 720));
    ASSERT_TRUE(shot.save(test::screenshotPath("grid-35-apps-window")));
    EXPECT_EQ(cells, 35u);
    // The glass pane rounds its corners: the desktop shows at the window's corner.
    const QColor corner = shot.pixelColor(171, 91);
    const QColor inside = shot.pixelColor(190, 110);
    EXPECT_GT(corner.lightness(), inside.lightness());
}
