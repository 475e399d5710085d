#pragma once

// The frame drawn around the grid while edit mode is on: a warm glow along
// each edge and a thin rounded outline, with a brighter stroke that runs once
// around the outline when the ring turns on and retracts when it turns off.
// It changes nothing outside itself. While it is off it lets every click
// through; while it is on its glow bands (where it paints) take part in hit
// testing, unless its owner lets it ignore the pointer altogether.

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QtWidgets/QWidget>

class QVariantAnimation;

namespace mosaro {

class EditModeFocusRing : public QWidget {
    Q_OBJECT
public:
    // The colours and the progress stroke's width of one appearance.
    struct Colors {
        QColor base;
        QColor glow;
        QColor outline;
        QColor progress;
        double progressWidth = 0;
    };
    static Colors colors(bool dark);

    static constexpr double outlineWidth = 6;
    static constexpr int fadeMilliseconds = 280;
    static constexpr int runInMilliseconds = 450;
    static constexpr int retractMilliseconds = 200;

    explicit EditModeFocusRing(bool isActive, QWidget* parent = nullptr, double cornerRadius = 26,
                               double inset = 5, double glowDepth = 60);

    bool isActive() const { return isActive_; }
    // Fades the ring in or out and runs the stroke around or back, once it
    // has been shown; before that the ring takes the new state at once.
    void setIsActive(bool active);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double inset() const { return inset_; }
    void setInset(double inset);
    double glowDepth() const { return glowDepth_; }
    void setGlowDepth(double depth);

    // Drawing is clipped to a rounded rectangle of this radius over the whole
    // view; 0 draws unclipped.
    double clipCornerRadius() const { return clipCornerRadius_; }
    void setClipCornerRadius(double radius);
    // false: clicks go through even while the ring is on.
    bool allowsHitTesting() const { return allowsHitTesting_; }
    void setAllowsHitTesting(bool allows);

    // What is drawn now: the covered fraction of the outline and the ring's opacity.
    double ringProgress() const { return ringProgress_; }
    double opacity() const { return opacity_; }
    // The running animations, so that their clock can be driven.
    QVariantAnimation* opacityAnimation() const { return opacityAnimation_; }
    QVariantAnimation* progressAnimation() const { return progressAnimation_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Where the ring paints: the four glow bands, the strokes lying inside them.
    QRegion bandRegion() const;
    static void restart(QVariantAnimation* animation, int milliseconds, double from, double to);
    void applyHitTesting();
    void repaintBands();
    QPainterPath clipPath() const;
    // The glow bands and the outline at full opacity, drawn again only when
    // the size, the appearance or the geometry changes.
    QPixmap staticLayer(const Colors& colors);
    void invalidateLayer();

    bool isActive_;
    double cornerRadius_;
    double inset_;
    double glowDepth_;
    double clipCornerRadius_ = 0;
    bool allowsHitTesting_ = true;
    bool hasAppeared_ = false;
    double ringProgress_ = 0;
    double opacity_;
    QVariantAnimation* opacityAnimation_;
    QVariantAnimation* progressAnimation_;
    QPixmap staticLayer_;
    bool staticLayerDark_ = false;
};

} // namespace mosaro
