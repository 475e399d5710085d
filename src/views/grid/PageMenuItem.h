#pragma once

// One page row of the move-to-page popover: a document symbol, the page's
// title with "current_page" or "page_full" under it, and its item count
// against the page capacity on the right. A row that cannot take the items
// is disabled and drawn at 0.6 opacity; a hovered row that can is tinted.

#include "model/MosaroNode.h"

#include <QtWidgets/QAbstractButton>

#include <functional>

class QLabel;

namespace mosaro {

class ReactiveLocalizedText;

class PageMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    PageMenuItem(qsizetype pageIndex, PagePtr page, bool canFit, bool isCurrent, std::function<void()> onTap,
                 QWidget* parent = nullptr);

    qsizetype pageIndex() const { return pageIndex_; }
    bool canFit() const { return canFit_; }
    bool isCurrent() const { return isCurrent_; }
    bool isHovered() const { return isHovered_; }
    double opacity() const;
    // What the row shows.
    QString titleText() const;
    // "current_page", "page_full" or empty.
    QString statusKey() const;
    QString countText() const;
    QString symbolName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qsizetype pageIndex_;
    PagePtr page_;
    bool canFit_;
    bool isCurrent_;
    bool isHovered_ = false;
    std::function<void()> onTap_;
    QLabel* title_ = nullptr;
    ReactiveLocalizedText* status_ = nullptr;
    QLabel* count_ = nullptr;
};

} // namespace mosaro
