#pragma once

// The category page selector: one rounded bubble per page, each with a dot
// in its category's colour and the page's short title, and a translucent
// highlight that glides to the current page's bubble. A click on another
// bubble turns to its page; a click on the current page's bubble, or a right
// click on any bubble, opens the menu to rename the page or give it a
// category. Rename puts a small editor into the current page's bubble:
// Return stores the title, Escape, a click elsewhere or another page drops
// it. While Command (Ctrl) is held the first nine bubbles show their number.
// Bubbles are dragged onto each other to reorder pages. The row reports its
// width so the window always leaves room for it.

#include "model/MosaroNode.h"
#include "views/main/PageBubbleView.h"
#include "views/main/PageReorderDragModifier.h"
#include "views/main/PageTransitionDirection.h"
#include "views/main/SelectorFrameLogger.h"

#include <QMap>
#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QMenu;
class QVariantAnimation;

namespace mosaro {

class CategoryPageSelectorView : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowPadding = 8;
    static constexpr double bubbleSpacing = 6;
    static constexpr int highlightMilliseconds = 250;

    struct CategoryEntry {
        std::optional<qint64> id; // none: no category
        const char* defaultNameKey;
    };
    // The entries of the category menus, "no category" first.
    static const std::vector<CategoryEntry>& availableCategories();

    explicit CategoryPageSelectorView(QWidget* parent = nullptr);
    ~CategoryPageSelectorView() override;

    // Bindings and callbacks given by the container.
    std::function<void(PageTransitionDirection)> setTransitionDirection;
    std::function<void(qsizetype)> setCurrentPageAnimated;
    std::function<void(bool)> setIsEditingPageTitle;
    std::function<void(const PagePtr&, const QString&)> onSaveTitle;
    std::function<void(const PagePtr&, std::optional<qint64>)> onCategoryChange;
    PageReorderDragModifier* reorderDrag() const { return reorderDrag_; }
    // Shows a category menu at the pointer and returns when it closed; tests
    // replace it.
    std::function<void(QMenu*)> popUpMenu;

    // The container's pages and state; clickable is false while a search
    // text hides the selector.
    void setState(const std::vector<PagePtr>& pages, qsizetype currentPage,
                  std::optional<qint64> draggingPageId, bool isEditingPageTitle, bool clickable);

    const std::vector<PagePtr>& pages() const { return pages_; }
    qsizetype currentPage() const { return currentPage_; }
    std::optional<qsizetype> hoveredIndex() const { return hoveredIndex_; }
    bool isCmdPressed() const { return isCmdPressed_; }
    bool isClickable() const { return clickable_; }

    PageBubbleView bubble(qsizetype index) const;
    // Frames in the row's own space (inside the padding), by index.
    const QMap<qsizetype, QRectF>& bubbleFrames() const { return bubbleFrames_; }
    // A bubble's frame in the selector's coordinates.
    QRectF bubbleRect(qsizetype index) const;
    std::optional<qsizetype> bubbleAt(QPointF point) const;
    // Where the highlight goes (row space); none before the first frames.
    std::optional<QRectF> highlightFrame() const { return highlightFrame_; }
    // The row's width as laid out, padding included.
    double rowWidth() const;

    void selectPage(qsizetype index);
    // A click on a bubble: another page turns to it, the current one opens its menu.
    void handleTap(qsizetype index);
    void handleHover(std::optional<qsizetype> index);

    // Title editing.
    QLineEdit* titleEditor() const { return titleEditor_; }
    QString editingPageTitle() const { return editingPageTitle_; }
    void startRename(qsizetype index);
    void startEditing(const PagePtr& page, const QString& fallback);
    void commitEditing(const PagePtr& page);
    void cancelEditing();

    // The category menus: rename, a separator, then every category with a
    // check mark on the page's own. Both menus hold the same choices.
    QMenu* makeCategoryMenu(qsizetype index, QWidget* parent);
    QString menuCategoryName(std::optional<qint64> id, const char* key) const;

    void reportWidth(double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void layoutBubbles();
    void updateHighlight();
    void placeEditor();
    void setEditorTextColor();
    void setCmdPressed(bool pressed);
    void startCommandKeyMonitor();
    void stopCommandKeyMonitor();
    bool isDark() const;

    std::vector<PagePtr> pages_;
    qsizetype currentPage_ = 0;
    std::optional<qint64> draggingPageId_;
    bool isEditingPageTitle_ = false;
    bool clickable_ = true;
    std::optional<qsizetype> hoveredIndex_;
    std::optional<qsizetype> pressedIndex_;
    bool isCmdPressed_ = false;
    bool monitoring_ = false;
    QString editingPageTitle_;
    QMap<qsizetype, QRectF> bubbleFrames_;
    std::optional<QRectF> highlightFrame_;
    QRectF drawnHighlight_;
    QVariantAnimation* highlightAnimation_ = nullptr;
    QLineEdit* titleEditor_ = nullptr;
    PageReorderDragModifier* reorderDrag_ = nullptr;
    SelectorFrameLogger frameLogger_{"category"};
};

} // namespace mosaro
