#pragma once

// The toolbar's icon button: a symbol at 14 points in a 36 x 36 frame with
// the capsule hover look (ToolbarCapsuleItemModifier, accent = the label
// colour of the window's appearance) and a live-localised tooltip. A
// disabled button keeps its place and is drawn at opacity 0.5.

#include "views/overlays/HoverHighlightButton.h"
#include "views/toolbar/ToolbarCapsuleItemModifier.h"

#include <QtWidgets/QAbstractButton>

namespace mosaro {

class ReactiveTooltip;

class ToolbarIconButton : public HoverHighlightButton {
    Q_OBJECT
public:
    static constexpr int frameSize = 36;
    static constexpr qreal symbolSize = 14;

    ToolbarIconButton(const QString& symbolName, const QString& tooltipKey, QWidget* parent = nullptr);

    const QString& symbolName() const { return symbolName_; }
    void setSymbolName(const QString& name);
    ReactiveTooltip* tooltip() const { return tooltip_; }
    // The look as it stands (accent, enabled, hovered).
    ToolbarCapsuleItemModifier modifier() const;
    // 1 while enabled, 0.5 while disabled.
    qreal drawnOpacity() const { return isEnabled() ? 1.0 : 0.5; }

    QSize sizeHint() const override { return {frameSize, frameSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Full while hovered and enabled.
    qreal highlightTarget() const override { return modifier().isActive() ? 1.0 : 0.0; }

private:
    QString symbolName_;
    ReactiveTooltip* tooltip_;
};

} // namespace mosaro
