#pragma once

// The sort dialog: criterion and direction, and at the top level where
// groups go, whether groups are sorted inside, whether items stay on their
// pages and which pages take part. Sort (or Return) hands one
// SortConfiguration to ActionManager::sortGrid, then closes. Built anew at
// every opening, so it always starts from the defaults.

#include "actions/SortConfiguration.h"
#include "model/MosaroNode.h"

#include <QPointer>
#include <QSet>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace mosaro {

class ActionManager;
class PageChecklistRow;

class SortDialogView : public QWidget {
    Q_OBJECT
public:
    enum class PageScopeSelection { allPages, currentPage, specificPages };

    struct Inputs {
        QPointer<ActionManager> actionManager;
        std::vector<PagePtr> pages; // of the current container, in order
        bool isInGroup = false;
        std::optional<QString> groupName;
        std::function<void()> close; // clears the dialog's flag
    };

    static constexpr int columnWidth = 380;
    static constexpr int checklistMaxHeight = 150;

    explicit SortDialogView(Inputs inputs, QWidget* parent = nullptr);

    // State.
    SortCriteria criteria() const { return criteria_; }
    void setCriteria(SortCriteria criteria);
    SortDirection direction() const { return direction_; }
    void setDirection(SortDirection direction);
    GroupPlacementPolicy groupPlacement() const { return groupPlacement_; }
    bool sortInsideGroups() const { return sortInsideGroups_; }
    bool keepOnPages() const { return keepOnPages_; }
    PageScopeSelection pageScopeSelection() const { return pageScopeSelection_; }
    const QSet<qint64>& selectedPageIndices() const { return selectedPageIndices_; }
    bool showMoreOptions() const { return showMoreOptions_; }

    void toggleMoreOptions();
    void togglePageSelection(qint64 index);
    // The request as the dialog stands.
    SortConfiguration configuration() const;
    void performSort();

    // Controls, named by their localisation keys.
    QAbstractButton* control(const QString& key) const;
    QPushButton* sortButton() const { return sort_; }
    QWidget* moreOptions() const { return moreOptions_; }
    QScrollArea* checklist() const { return checklist_; }
    const std::vector<PageChecklistRow*>& checklistRows() const { return rows_; }
    QString titleText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* section(const QString& labelKey, QWidget* control);
    QWidget* segmented(const std::vector<std::pair<QString, int>>& segments, int checked,
                       const std::function<void(int)>& onPick, QButtonGroup** group);
    void syncControls();

    Inputs inputs_;
    SortCriteria criteria_ = SortCriteria::alphabetical;
    bool showMoreOptions_ = false;
    SortDirection direction_ = SortDirection::ascending;
    GroupPlacementPolicy groupPlacement_ = GroupPlacementPolicy::beginning;
    bool sortInsideGroups_ = true;
    bool keepOnPages_ = false;
    PageScopeSelection pageScopeSelection_ = PageScopeSelection::allPages;
    QSet<qint64> selectedPageIndices_;

    QButtonGroup* criteriaGroup_ = nullptr;
    QButtonGroup* directionGroup_ = nullptr;
    QWidget* moreOptions_ = nullptr;
    QScrollArea* checklist_ = nullptr;
    std::vector<PageChecklistRow*> rows_;
    QPushButton* sort_ = nullptr;
};

} // namespace mosaro
