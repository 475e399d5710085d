#pragma once

// The data source and delegate of a page's collection view: hands items to
// the cells, keeps the keyboard selection (one item outside edit mode),
// mirrors the edit-mode selection into MosaroState.selectedItemIds and owns
// the page's keyboard and notification handlers. In edit mode a right click
// on empty space opens the menu of the selection.

#include "views/grid/CollectionView.h"
#include "views/grid/PageView.h"
#include "views/grid/PageViewCoordinatorInterface.h"
#include "views/grid/PageViewDragDropHandler.h"
#include "views/grid/PageViewKeyboardHandler.h"
#include "views/grid/PageViewNotificationHandler.h"

#include <QPoint>
#include <QPointer>
#include <QUuid>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace mosaro {

class PageView::Coordinator : public CollectionViewDataSource,
                              public PageViewCoordinatorInterface,
                              private PageViewDragDropHandler::Page {
public:
    explicit Coordinator(const PageView::Inputs& inputs);
    ~Coordinator() override;

    // Copied at creation.
    const PagePtr page;
    const bool isGroupView;
    const double iconSize;
    std::function<void(const ItemPtr&)> onAppTap;
    std::function<void(const ItemPtr&)> onRename;
    QString searchText;

    QPointer<CollectionView> collectionView;
    QPointer<FixedColumnsFlowLayout> layout;
    std::optional<QUuid> appliedRevealId;

    void setApps(std::vector<ItemPtr> apps) { apps_ = std::move(apps); }
    void setIsEnabled(bool enabled) { isEnabled_ = enabled; }

    // Created on first use.
    PageViewKeyboardHandler& keyboardHandler() override;
    PageViewNotificationHandler& notificationHandler();
    PageViewDragDropHandler& dragDropHandler();

    // Data source and delegate.
    qsizetype numberOfItems(CollectionView& view) override;
    CollectionViewCell* cellForItem(CollectionView& view, qsizetype index) override;
    void didSelectItems(CollectionView& view, const QList<qsizetype>& indexes) override;
    void didDeselectItems(CollectionView& view, const QList<qsizetype>& indexes) override;
    // The item's id.
    QVariant itemIdentifier(CollectionView& view, qsizetype index) override;
    QMimeData* pasteboardWriter(CollectionView& view, qsizetype index) override;
    void draggingEnded(CollectionView& view, Qt::DropAction action) override;
    bool validateDrop(CollectionView& view, const QMimeData& data, QPointF point) override;
    bool acceptDrop(CollectionView& view, const QMimeData& data, QPointF point) override;
    // Where a drop at a point of the page's content goes (the layout's answer);
    // nothing outside the page.
    std::optional<std::pair<qsizetype, DropOperation>> dropPosition(QPointF point) const;
    // The ids selected in the view become the state's selection.
    void syncSelectedItemIds();
    // Selects exactly this page's items whose ids the state holds.
    void applySelectionMarks();

    // The selection menu (edit mode): shown at a global position when an
    // item of this page is selected; makeSelectionMenu builds it (owned by
    // the caller, null when it would not open). Its commands follow.
    void showSelectionMenu(QPoint globalPosition);
    QMenu* makeSelectionMenu(QWidget* parent = nullptr);
    void showSelectedItemsInFinder();
    void groupSelectedItemsFromMenu();
    void moveSelectedItemsToGroup(QAction* sender);
    void moveSelectedItemsToPage(QAction* sender);
    void moveSelectedItemsToNewPage();
    void uninstallSelectedItemsFromMenu();
    void removeSelectedItemsFromMenu(QAction* sender);

    // What the handlers use.
    const std::vector<ItemPtr>& apps() const override { return apps_; }
    std::optional<qint64> selectedItemId() const override { return selectedItemId_; }
    void setSelectedItemId(std::optional<qint64> id) override { selectedItemId_ = id; }
    bool isEnabled() const override { return isEnabled_; }
    MosaroState* appState() const override { return appState_; }
    void tapItem(const ItemPtr& item) override;
    bool hasCollectionView() const override { return collectionView != nullptr; }
    void reloadData() override;
    void invalidateLayout() override;
    void deselectAllItems() override;
    void clearDropHighlight() override;

private:
    // What the drag-and-drop handler reads.
    PagePtr shownPage() const override { return page; }
    const std::vector<ItemPtr>& shownApps() const override { return apps_; }
    void replaceShownApps(std::vector<ItemPtr> apps) override;
    CollectionView* pageCollectionView() const override { return collectionView; }
    MosaroState* pageState() const override { return appState_; }
    QString pageSearchText() const override { return searchText; }

    void markCells(const QList<qsizetype>& indexes, bool selected);

    std::vector<ItemPtr> apps_;
    QPointer<MosaroState> appState_;
    bool isEnabled_ = true;
    std::optional<qint64> selectedItemId_;
    std::unique_ptr<PageViewKeyboardHandler> keyboardHandler_;
    std::unique_ptr<PageViewNotificationHandler> notificationHandler_;
    // Shared so that a delayed highlight clearing can tell it is gone.
    std::shared_ptr<PageViewDragDropHandler> dragDropHandler_;
};

} // namespace mosaro
