#pragma once

// The page's collection view never takes keyboard focus: focus stays in the
// search field, and arrow keys reach the page only as notifications.

#include "views/grid/PassthroughCollectionView.h"

#include <QtWidgets/QWidget>

namespace mosaro {

class NonFocusCollectionView : public PassthroughCollectionView {
public:
    explicit NonFocusCollectionView(QWidget* parent = nullptr) : PassthroughCollectionView(parent) {
        setFocusPolicy(Qt::NoFocus);
    }
};

} // namespace mosaro
