#pragma once

// The first row of the move-to-page popover: a blue plus symbol and
// "create_new_page". Never disabled; tinted while hovered.

#include "views/overlays/HoverHighlightButton.h"

#include <functional>

namespace mosaro {

class CreateNewPageMenuItem : public HoverHighlightButton {
    Q_OBJECT
public:
    explicit CreateNewPageMenuItem(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mosaro
