#pragma once

// A plain-style button drawn as a rounded rectangle (fill and outline) around
// whatever widgets its layout holds; the whole rectangle is clickable.

#include <QColor>
#include <QtWidgets/QPushButton>

namespace mosaro {

class RoundedFrameButton : public QPushButton {
    Q_OBJECT
public:
    explicit RoundedFrameButton(QWidget* parent = nullptr);

    void setFrameStyle(const QColor& fill, const QColor& outline, qreal outlineWidth, qreal radius);
    QColor fillColor() const { return fill_; }
    QColor outlineColor() const { return outline_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_ = Qt::transparent;
    QColor outline_ = Qt::transparent;
    qreal outlineWidth_ = 1;
    qreal radius_ = 8;
};

} // namespace mosaro
