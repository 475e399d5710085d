#pragma once

// One line of the sort dialog's page checklist: a tick circle, the page's
// category colour (only with the category page selector), its name and its
// number of items. The whole row toggles the page. Page names follow the
// language and the user's category names.

#include "model/MosaroNode.h"
#include "views/overlays/HoverHighlightButton.h"

#include <QColor>
#include <QtWidgets/QAbstractButton>

#include <optional>

class QLabel;

namespace mosaro {

class PageChecklistRow : public HoverHighlightButton {
    Q_OBJECT
public:
    PageChecklistRow(PagePtr page, qsizetype index, QWidget* parent = nullptr);

    const PagePtr& page() const { return page_; }
    qsizetype index() const { return index_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    // None without a category; else the user's colour, else the default one.
    static std::optional<QColor> categoryColor(const MosaroPageNode& page);
    // Whether the category dot is drawn.
    bool showsCategoryDot() const;
    QString titleText() const;
    QString countText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PagePtr page_;
    qsizetype index_;
    bool isSelected_ = false;
};

} // namespace mosaro
