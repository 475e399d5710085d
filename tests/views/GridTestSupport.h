#pragma once

// Support for the grid view tests: the settings a test changes, put back
// afterwards; pages of made-up applications; a state over them; recorded
// analytics; waiting for background work without sleeping; screenshots.

#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "shell/AnalyticsService.h"
#include "support/RecordingAnalytics.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <vector>

namespace mosaro::test {

// The settings the grid reads, as they were, restored when the scope ends.
class GridSettingsScope {
public:
    GridSettingsScope() {
        Configuration& c = Configuration::shared();
        rows_ = c.MAX_ROWS();
        cols_ = c.MAX_COLS();
        mode_ = c.windowMode();
        labels_ = c.showAppLabels();
        fontSize_ = c.appLabelFontSize();
        iconSize_ = c.preferredIconSize();
        pagePadding_ = c.pageSidePaddingPercent();
        windowPadding_ = c.windowSidePaddingPercent();
        compact_ = c.compactGroupView();
        selector_ = c.pageSelectorStyle();
        optimization_ = c.optimizationMode();
        background_ = c.backgroundMode();
        groupStyle_ = c.groupBackgroundStyle();
        // The values every test starts from.
        c.setMAX_ROWS(5);
        c.setMAX_COLS(7);
        c.setWindowMode(WindowMode::fullScreen);
        c.setShowAppLabels(true);
        c.setAppLabelFontSize(12);
        c.setPreferredIconSize(128);
        c.setPageSidePaddingPercent(Configuration::defaultPageSidePaddingPercent);
        c.setWindowSidePaddingPercent(4);
        c.setCompactGroupView(true);
        c.setPageSelectorStyle(PageSelectorStyle::circle);
        c.setOptimizationMode(OptimizationMode::speed);
        c.setBackgroundMode(BackgroundMode::liquidGlass);
        c.setGroupBackgroundStyle(GroupBackgroundStyle::liquidGlass);
    }
    ~GridSettingsScope() {
        Configuration& c = Configuration::shared();
        c.setMAX_ROWS(rows_);
        c.setMAX_COLS(cols_);
        c.setWindowMode(mode_);
        c.setShowAppLabels(labels_);
        c.setAppLabelFontSize(fontSize_);
        c.setPreferredIconSize(iconSize_);
        c.setPageSidePaddingPercent(pagePadding_);
        c.setWindowSidePaddingPercent(windowPadding_);
        c.setCompactGroupView(compact_);
        c.setPageSelectorStyle(selector_);
        c.setOptimizationMode(optimization_);
        c.setBackgroundMode(background_);
        c.setGroupBackgroundStyle(groupStyle_);
    }
    GridSettingsScope(const GridSettingsScope&) = delete;
    GridSettingsScope& operator=(const GridSettingsScope&) = delete;

private:
    qint64 rows_, cols_;
    WindowMode mode_;
    bool labels_;
    double fontSize_, iconSize_, pagePadding_, windowPadding_;
    bool compact_;
    PageSelectorStyle selector_;
    OptimizationMode optimization_;
    BackgroundMode background_;
    GroupBackgroundStyle groupStyle_;
};

// Every analytics event kept (no sampling) and recorded for the scope.
class AnalyticsScope {
public:
    AnalyticsScope() {
        AnalyticsService::shared().setClient(recorder);
        AnalyticsService::shared().setRandomSource([] { return 0.0; });
    }
    ~AnalyticsScope() {
        AnalyticsService::shared().setClient(nullptr);
        AnalyticsService::shared().setRandomSource(
            [] { return QRandomGenerator::global()->generateDouble(); });
    }
    int count(const QString& name) const {
        int n = 0;
        for (const auto& e : recorder->events()) {
            n += e.name == name ? 1 : 0;
        }
        return n;
    }
    std::shared_ptr<RecordingAnalytics> recorder = std::make_shared<RecordingAnalytics>();
};

inline AppPtr sampleApp(const QString& title, std::optional<QString> bundleId = std::nullopt) {
    auto app = std::make_shared<MosaroAppNode>(0, title, QStringLiteral("uuid-") + title);
    app->bundleId =
        bundleId ? *bundleId : QStringLiteral("com.example.") + QString(title).remove(' ').toLower();
    return app;
}

// A square icon of one colour with a letter, as decoded icons are (256 x 256).
inline QImage letterIcon(QColor colour, QChar letter) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(16, 16, 224, 224), 50, 50);
    QFont font = painter.font();
    font.setPixelSize(120);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(16, 16, 224, 224), Qt::AlignCenter, QString(letter));
    return image;
}

// Appends pages to root holding counts[i] applications each ("App 1", ...),
// stored with fresh ids; icons cached in the nodes when withIcons.
inline void addPages(const RootPtr& root, const std::vector<int>& counts, bool withIcons = false) {
    int n = 0;
    for (int count : counts) {
        PagePtr page = root->addPage();
        for (int i = 0; i < count; ++i) {
            ++n;
            AppPtr app = sampleApp(QStringLiteral("App %1").arg(n));
            if (withIcons) {
                app->iconCache =
                    letterIcon(QColor::fromHsv((n * 37) % 360, 160, 210), QChar('A' + (n - 1) % 26));
            }
            page->insertItem(*app);
        }
    }
}

// A state without a database (the onboarding screen) in the test's HOME;
// its tree is the test's to fill.
inline std::unique_ptr<MosaroState> emptyState(const QString& home) {
    MosaroState::Environment env;
    env.databasePath = home + QStringLiteral("/no-database-here/db");
    env.launchArguments = {QStringLiteral("MosaroMac"), QStringLiteral("-ui-testing")};
    env.defaults = UserDefaults::standardShared();
    return std::make_unique<MosaroState>(env);
}

// Runs background work and the main queue until done() holds (or 20 s pass).
inline bool settle(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone(20);
        MainQueue::drain();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return done();
}

// <build>/test-screenshots/<name>.png
inline QString screenshotPath(const QString& name) {
    const QString dir = QFileInfo(QStringLiteral(MOSARO_TEST_BUNDLE_PATH)).absolutePath() +
                        QStringLiteral("/test-screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

} // namespace mosaro::test
