#pragma once

// The list inside the move-to-page popover: the new-page row, then, when
// the container has pages, a divider and one row per page. The rows follow
// the state (selection, pages, open group), the language and the category
// names while the popover is open. A chosen row first dismisses, then calls
// its callback.

#include "views/grid/PageSelectionData.h"

#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace mosaro {

class MosaroState;

class MoveToPagePopoverContent : public QWidget {
    Q_OBJECT
public:
    MoveToPagePopoverContent(MosaroState* database, std::function<void(std::optional<qint64>)> onMoveToPage,
                             std::function<void()> onCreateNewPage, std::function<void()> onDismiss,
                             QWidget* parent = nullptr);

    const PageSelectionData& pageData() const { return pageData_; }
    // Builds the rows again from the state now.
    void rebuild();

private:
    void scheduleRebuild();

    QPointer<MosaroState> database_;
    std::function<void(std::optional<qint64>)> onMoveToPage_;
    std::function<void()> onCreateNewPage_;
    std::function<void()> onDismiss_;
    PageSelectionData pageData_;
    QVBoxLayout* rows_ = nullptr;
    bool rebuildPending_ = false;
};

} // namespace mosaro
