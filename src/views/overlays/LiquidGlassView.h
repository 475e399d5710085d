#pragma once

// A translucent, tinted, rounded surface to put behind content: toolbars,
// panels, popups and the window background. There is no system blur here, so
// the material is painted: a frosted base that follows the appearance (light
// or dark), a faint sheen from the top, then the tint, then a hairline edge.
// The tint is `color` with its own alpha replaced by `opacity`. A radius of
// 0 or less gives square corners. It takes no input: clicks reach its parent.
//
//     auto* glass = new LiquidGlassView(12, Qt::black, 0.3, panel);
//     glass->lower();               // behind the panel's other children
//     glass->setGeometry(panel->rect());

#include <QColor>
#include <QtWidgets/QWidget>

#include <optional>

namespace mosaro {

class LiquidGlassView : public QWidget {
    Q_OBJECT
public:
    enum class Appearance { followSystem, light, dark };

    explicit LiquidGlassView(double cornerRadius = 0, const QColor& color = Qt::transparent,
                             double opacity = 0, QWidget* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }
    const QColor& color() const { return color_; }
    double opacity() const { return opacity_; }
    void setCornerRadius(double radius);
    void setColor(const QColor& color);
    void setOpacity(double opacity);
    // Light or dark material whatever the desktop says; followSystem by default.
    void setAppearance(Appearance appearance);
    Appearance appearance() const { return appearance_; }
    // Keeps this view the size of its parent and at the back of its siblings.
    void fillParent();

    // What gets painted, for callers that draw the same surface themselves.
    QColor tintColor() const;
    static QColor materialColor(bool dark);
    bool drawsDark() const;
    static void paintSurface(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& tint,
                             bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double cornerRadius_;
    QColor color_;
    double opacity_;
    Appearance appearance_ = Appearance::followSystem;
    bool fillsParent_ = false;
};

} // namespace mosaro
