#pragma once

// One page of the grid (a root page or a page of the open group) as a
// collection view of painted cells. The pages container makes one PageView
// per page it shows and updates it whenever the page's items or the state
// change; the page's coordinator fills the cells, keeps the keyboard
// selection and mirrors the edit-mode selection into the state.

#include "model/MosaroNode.h"

#include <QPointer>
#include <QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace mosaro {

class FixedColumnsFlowLayout;
class MosaroState;
class NonFocusCollectionView;
class SwipeGestureHandler;

class PageView : public QWidget {
    Q_OBJECT
public:
    class Coordinator;

    struct Inputs {
        PagePtr page;
        // What to show, in order: the page's items or the search results.
        std::vector<ItemPtr> apps;
        QPointer<MosaroState> appState;
        std::function<void(const ItemPtr&)> onAppTap;
        std::function<void(const ItemPtr&)> onRename; // may be empty
        bool isGroupView = false;
        QPointer<SwipeGestureHandler> swipeHandler;
        double iconSize = 80;
        bool isEnabled = true; // the container takes keyboard commands and swipes
        QString searchText;
    };

    // size, when given, is the page's size from the start, so the first
    // reload already lays out for it.
    explicit PageView(Inputs inputs, QWidget* parent = nullptr, QSize size = QSize());
    ~PageView() override;

    // Brings the collection view and the coordinator in line with new inputs
    // and the state: selection, swipe hooks and layout links, then a reload.
    void updateView(Inputs inputs);

    // The page goes: it stops observing notifications before it is deleted.
    void retire();

    const Inputs& inputs() const { return inputs_; }
    Coordinator& coordinator() const { return *coordinator_; }
    NonFocusCollectionView* collectionView() const { return collectionView_; }
    FixedColumnsFlowLayout* gridLayout() const;

    // A page of the open group whose group has more than one page.
    static bool isMultiPageGroup(const Inputs& inputs);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void makeCollectionView();
    void linkLayout();
    void installSwipeHooks(bool includingBegin);
    void clearSwipeHooks();

    Inputs inputs_;
    std::unique_ptr<Coordinator> coordinator_;
    NonFocusCollectionView* collectionView_ = nullptr;
};

} // namespace mosaro
