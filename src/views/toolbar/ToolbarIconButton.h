#pragma once

// The toolbar's icon button: a symbol at 14 points in a 36 x 36 frame with
// the capsule hover look (ToolbarCapsuleItemModifier, accent = the primary
// label colour) and a live-localised tooltip. A disabled button keeps its
// place and is drawn at opacity 0.5.

#include "views/toolbar/ToolbarCapsuleItemModifier.h"

#include <QtWidgets/QAbstractButton>

class QVariantAnimation;

namespace mosaro {

class ReactiveTooltip;

class ToolbarIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int frameSize = 36;
    static constexpr qreal symbolSize = 14;

    ToolbarIconButton(const QString& symbolName, const QString& tooltipKey, QWidget* parent = nullptr);

    const QString& symbolName() const { return symbolName_; }
    void setSymbolName(const QString& name);
    ReactiveTooltip* tooltip() const { return tooltip_; }
    bool isHovered() const { return isHovered_; }
    // The look as it stands (accent, enabled, hovered).
    ToolbarCapsuleItemModifier modifier() const;
    // 1 while enabled, 0.5 while disabled.
    qreal drawnOpacity() const { return isEnabled() ? 1.0 : 0.5; }

    QSize sizeHint() const override { return {frameSize, frameSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    QString symbolName_;
    ReactiveTooltip* tooltip_;
    bool isHovered_ = false;
    qreal highlight_ = 0; // drawn strength of the hover highlight
    QVariantAnimation* animation_;
};

} // namespace mosaro
