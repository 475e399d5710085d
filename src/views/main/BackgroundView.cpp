#include "views/main/BackgroundView.h"

#include "platform/Appearance.h"
#include "platform/Dispatch.h"
#include "settings/Configuration.h"
#include "settings/Luminance.h"
#include "shell/ScreenManager.h"
#include "views/main/CustomImageBackgroundView.h"
#include "views/overlays/LiquidGlassView.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace mosaro {

BackgroundView::BackgroundView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mosaro_background"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(&Configuration::shared(), &Configuration::objectWillChange, this, [this] {
        // Settings announce a change before they store it: look afterwards.
        if (updatePending_) {
            return;
        }
        updatePending_ = true;
        QPointer<BackgroundView> self(this);
        MainQueue::async([self] {
            if (self) {
                self->updatePending_ = false;
                self->settingsChanged();
            }
        });
    });
    settingsChanged();
}

BackgroundView::~BackgroundView() {
    // The window's appearance no longer follows this view's picture.
    if (!picture_.isNull()) {
        Configuration::shared().setBackgroundPictureLightness(std::nullopt);
    }
}

BackgroundView::Layer BackgroundView::layer() const {
    const Configuration& config = Configuration::shared();
    switch (config.backgroundMode()) {
    case BackgroundMode::liquidGlass:
        return Layer::glass;
    case BackgroundMode::solidColor:
        return Layer::solidColor;
    case BackgroundMode::customImage: {
        if (!config.customBackgroundImageName()) {
            return Layer::glass; // removed: no picture at all
        }
        // A picture that went missing keeps showing the last one that loaded.
        const auto path = config.customBackgroundImagePath();
        return (path && QFileInfo(*path).isFile()) || !picture_.isNull() ? Layer::picture : Layer::glass;
    }
    }
    return Layer::glass;
}

double BackgroundView::cornerRadius() const {
    return Configuration::shared().windowMode() == WindowMode::window ? 16 : 0;
}

QColor BackgroundView::glassTint() const {
    const Configuration& config = Configuration::shared();
    QColor tint = config.liquidGlassBackgroundColor();
    tint.setAlphaF(float(std::clamp(config.liquidGlassBackgroundOpacity(), 0.0, 1.0)));
    return tint;
}

QString BackgroundView::pictureIdentity() const {
    const Configuration& config = Configuration::shared();
    return config.customBackgroundImageName().value_or(QString()) + QStringLiteral("_") +
           (config.blurCustomBackground() ? QStringLiteral("true") : QStringLiteral("false"));
}

void BackgroundView::settingsChanged() {
    if (!Configuration::shared().customBackgroundImageName()) {
        // The picture was removed: it leaves the screen now, and a load still
        // running is not taken.
        picture_ = QImage();
        loadedIdentity_.clear();
        Configuration::shared().setBackgroundPictureLightness(std::nullopt);
    } else if (layer() == Layer::picture && pictureIdentity() != loadedIdentity_) {
        loadPicture();
    }
    update();
}

void BackgroundView::loadPicture() {
    const Configuration& config = Configuration::shared();
    const QString identity = pictureIdentity();
    const QString path = config.customBackgroundImagePath().value_or(QString());
    const bool blur = config.blurCustomBackground();
    loadedIdentity_ = identity;
    ++loadCount_;
    // What the picture is made for is read here, on the main thread.
    const auto target =
        CustomImageBackgroundView::targetSize(ScreenManager::shared().currentScreen(), config.windowMode());
    if (!target || path.isEmpty()) {
        return;
    }
    QPointer<BackgroundView> self(this);
    GlobalQueue::async(
        [self, identity, path, blur, target] {
            QImage image = CustomImageBackgroundView::load(path, *target, blur);
            // Measured here, off the main thread, part by part: labels read
            // on the part beneath them.
            Luminance::Map lightness = Luminance::Map::of(image);
            MainQueue::async([self, identity, image, lightness] {
                // A picture that cannot be read leaves the last good one.
                if (self && self->loadedIdentity_ == identity && !image.isNull()) {
                    self->picture_ = image;
                    Configuration::shared().setBackgroundPictureLightness(lightness);
                    self->update();
                }
                if (self) {
                    ++self->finishedLoads_;
                }
            });
        },
        QualityOfService::Utility);
}

void BackgroundView::paintEvent(QPaintEvent*) {
    const Configuration& config = Configuration::shared();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    switch (layer()) {
    case Layer::solidColor: {
        QColor colour = config.solidBackgroundColor();
        colour.setAlphaF(float(colour.alphaF() * config.solidBackgroundOpacity()));
        painter.fillRect(bounds, colour);
        return;
    }
    case Layer::picture:
        if (!picture_.isNull()) {
            // Stretched over the whole window, both ways.
            painter.drawImage(bounds, picture_);
            return;
        }
        [[fallthrough]]; // nothing loaded yet: the plain pane
    case Layer::glass:
        LiquidGlassView::paintSurface(painter, bounds, cornerRadius(), glassTint(), Appearance::isDark());
        return;
    }
}

} // namespace mosaro
