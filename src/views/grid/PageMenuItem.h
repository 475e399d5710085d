#pragma once

// One page row of the move-to-page popover: a document symbol, the page's
// title with "current_page" or "page_full" under it, and its item count
// against the page capacity on the right. A row that cannot take the items
// is disabled and drawn at 0.6 opacity; a hovered row that can is tinted.

#include "model/MosaroNode.h"

#include "views/overlays/HoverHighlightButton.h"

#include <functional>

class QLabel;

namespace mosaro {

class ReactiveLocalizedText;

class PageMenuItem : public HoverHighlightButton {
    Q_OBJECT
public:
    PageMenuItem(qsizetype pageIndex, PagePtr page, bool canFit, bool isCurrent, std::function<void()> onTap,
                 QWidget* parent = nullptr);

    qsizetype pageIndex() const { return pageIndex_; }
    bool canFit() const { return canFit_; }
    bool isCurrent() const { return isCurrent_; }
    double opacity() const;
    // What the row shows.
    QString titleText() const;
    // "current_page", "page_full" or empty.
    QString statusKey() const;
    QString countText() const;
    QString symbolName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qsizetype pageIndex_;
    PagePtr page_;
    bool canFit_;
    bool isCurrent_;
    QLabel* title_ = nullptr;
    ReactiveLocalizedText* status_ = nullptr;
    QLabel* count_ = nullptr;
};

} // namespace mosaro
