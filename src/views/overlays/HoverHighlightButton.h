#pragma once

// A clickable row or button that follows the pointer: isHovered() while the
// pointer is over it and a highlight strength (0..1) that either switches at
// once or, after setHoverFade, fades to its target. paintHighlight fills the
// widget with the accent at 10 % of that strength, with rounded corners when
// asked. Its size hint is its layout's, when it has one.

#include <QEasingCurve>
#include <QtWidgets/QAbstractButton>

#include <functional>

class QVariantAnimation;

namespace mosaro {

class HoverHighlightButton : public QAbstractButton {
    Q_OBJECT
public:
    bool isHovered() const { return isHovered_; }
    // Drawn strength of the hover highlight, 0 to 1.
    qreal highlight() const { return highlight_; }

    QSize sizeHint() const override;

protected:
    explicit HoverHighlightButton(QWidget* parent = nullptr);

    // Calls onTap (a copy, so it may replace or delete the button) on every click.
    void callOnClick(std::function<void()> onTap);
    // Fades the highlight over the given time instead of switching it.
    void setHoverFade(int milliseconds, const QEasingCurve& curve);
    // Strength the highlight goes to; 1 while hovered by default.
    virtual qreal highlightTarget() const { return isHovered_ ? 1.0 : 0.0; }
    // Stops a fade and takes the highlight away.
    void clearHighlight();
    // Goes (or fades) to highlightTarget() again, after what it reads changed.
    void refreshHighlight();
    // The accent at 10 % times highlight() over the whole widget.
    void paintHighlight(QPainter& painter, qreal cornerRadius = 0) const;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    bool isHovered_ = false;
    qreal highlight_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace mosaro
