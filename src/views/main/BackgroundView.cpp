#include "views/main/BackgroundView.h"

#include "platform/Dispatch.h"
#include "settings/Configuration.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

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

BackgroundView::Layer BackgroundView::layer() const {
    const Configuration& config = Configuration::shared();
    switch (config.backgroundMode()) {
    case BackgroundMode::liquidGlass:
        return Layer::glass;
    case BackgroundMode::solidColor:
        return Layer::solidColor;
    case BackgroundMode::customImage: {
        const auto path = config.customBackgroundImagePath();
        return path && QFileInfo(*path).isFile() ? Layer::picture : Layer::glass;
    }
    }
    return Layer::glass;
}

double BackgroundView::cornerRadius() const {
    return Configuration::shared().windowMode() == WindowMode::window ? 16 : 0;
}

QString BackgroundView::pictureIdentity() const {
    const Configuration& config = Configuration::shared();
    return config.customBackgroundImageName().value_or(QString()) + QStringLiteral("_") +
           (config.blurCustomBackground() ? QStringLiteral("true") : QStringLiteral("false"));
}

void BackgroundView::settingsChanged() {
    if (layer() == Layer::picture && pictureIdentity() != loadedIdentity_) {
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
    picture_ = QImage();
    QPointer<BackgroundView> self(this);
    // Decoded and softened off the main thread; shown when still wanted.
    GlobalQueue::async(
        [self, identity, path, blur] {
            QImage image(path);
            if (!image.isNull() && blur) {
                const QSize small = image.size() / 16;
                image = image
                            .scaled(small.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation)
                            .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            MainQueue::async([self, identity, image] {
                if (self && self->loadedIdentity_ == identity) {
                    self->picture_ = image;
                    self->update();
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
            // Fills the window, cropped to keep its proportions.
            const QSizeF scaled =
                QSizeF(picture_.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(bounds.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
            painter.setClipRect(bounds);
            painter.drawImage(target, picture_);
        }
        return;
    case Layer::glass: {
        QColor colour = config.liquidGlassBackgroundColor();
        colour.setAlphaF(float(colour.alphaF() * config.liquidGlassBackgroundOpacity()));
        QPainterPath pane;
        pane.addRoundedRect(bounds, cornerRadius(), cornerRadius());
        painter.fillPath(pane, colour);
        return;
    }
    }
}

} // namespace mosaro
