/*
 * Collects a sort request from the user and hands it to the action manager. The member fields hold
 * the request: clicks write to them, syncControls brings the controls into line, and configuration
 * packs the fields up when performSort runs. The constructor builds a short form inside a group
 * and a longer one, with a folding options panel, at the top level. syncControls uses both button
 * groups without a null test, so it may run only once they are built.
 */
#include "views/toolbar/SortDialogView.h"

#include "actions/ActionManager.h"
#include "model/MosaroState.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/TypeScale.h"
#include "views/overlays/TextColor.h"
#include "views/toolbar/PageChecklistRow.h"
#include "views/toolbar/ToolbarSymbols.h"

#include <QKeyEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

SortDialogView::SortDialogView(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("sort_dialog"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // The layout keeps the dialog at its size hint, so it grows and shrinks as the options panel
    // and checklist are shown or hidden.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Title: the group's name after a middle dot while a group is open.
    QLabel* title = inputs_.isInGroup
                        ? new QLabel(titleText(), this)
                        : new ReactiveLocalizedText(QStringLiteral("sort_dialog_title"), {}, this);
    title->setObjectName(QStringLiteral("sort_dialog_title"));
    // The title can contain a group's name; plain format shows any markup characters in it as
    // typed.
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    title->setFixedWidth(columnWidth);
    // The composed title is not a single localised key, so it has to be rebuilt when the language
    // changes. With title as the context, the connection ends when the label is destroyed.
    if (inputs_.isInGroup) {
        connect(&LanguageManager::shared(), &LanguageManager::currentLanguageChanged, title,
                [this, title] { title->setText(titleText()); });
    }
    column->addWidget(title);

    // A pick goes through setCriteria because that also resets the direction. The direction picker
    // below just stores its value, since its exclusive group has already moved the check mark.
    column->addWidget(
        section(QStringLiteral("sort_by"),
                segmented(
                    {{QStringLiteral("sort_criteria_alphabetical"), int(SortCriteria::alphabetical)},
                     {QStringLiteral("sort_criteria_most_opened"), int(SortCriteria::mostOpened)},
                     {QStringLiteral("sort_criteria_recently_opened"), int(SortCriteria::recentlyOpened)}},
                    int(criteria_), [this](int v) { setCriteria(SortCriteria(v)); }, &criteriaGroup_)));

    // Built ahead of the branch because both forms need it: directly in the column inside a group,
    // otherwise in the options panel. Its button group must exist either way for syncControls.
    QWidget* direction =
        section(QStringLiteral("sort_direction"),
                segmented(
                    {{QStringLiteral("sort_direction_ascending"), int(SortDirection::ascending)},
                     {QStringLiteral("sort_direction_descending"), int(SortDirection::descending)}},
                    int(direction_), [this](int v) { direction_ = SortDirection(v); }, &directionGroup_));

    if (inputs_.isInGroup) {
        column->addWidget(direction);
    } else {
        auto* more = new QPushButton(this);
        more->setObjectName(QStringLiteral("sort_more_options"));
        more->setFlat(true);
        auto* moreRow = new QHBoxLayout(more);
        moreRow->setContentsMargins(0, 0, 0, 0);
        moreRow->setSpacing(4);
        auto* chevron = new QLabel(more);
        auto* moreText = new ReactiveLocalizedText(QStringLiteral("sort_more_options"), {}, more);
        setWindowTextColor(moreText, secondaryTextColor(this));
        moreRow->addWidget(chevron);
        moreRow->addWidget(moreText);
        moreRow->addStretch(1);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        moreText->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button's size hint comes from its own text and icon, not from a layout placed in
        // it, so the height is taken from the label: 16 pixels of text give at least 20.
        more->setMinimumHeight(moreText->sizeHint().height() + 4);
        auto updateChevron = [this, chevron] {
            chevron->setPixmap(toolbarSymbol(showMoreOptions_ ? QStringLiteral("chevron.down")
                                                              : QStringLiteral("chevron.right"),
                                             10, secondaryTextColor(this), devicePixelRatioF()));
        };
        updateChevron();
        // The chevron is drawn after the toggle because it reads showMoreOptions_; the other way
        // round it would show the previous state.
        connect(more, &QPushButton::clicked, this, [this, updateChevron] {
            toggleMoreOptions();
            updateChevron();
        });
        column->addWidget(more);

        // Stays null inside a group, which is how syncControls knows that there is no panel or
        // checklist to show.
        moreOptions_ = new QWidget(this);
        moreOptions_->setObjectName(QStringLiteral("sort_more_options_panel"));
        auto* options = new QVBoxLayout(moreOptions_);
        options->setContentsMargins(0, 0, 0, 0);
        options->setSpacing(16);
        direction->setParent(moreOptions_);
        options->addWidget(direction);
        options->addWidget(
            section(QStringLiteral("sort_groups_placement"),
                    segmented(
                        {{QStringLiteral("sort_groups_before"), int(GroupPlacementPolicy::beginning)},
                         {QStringLiteral("sort_groups_mixed"), int(GroupPlacementPolicy::mixed)},
                         {QStringLiteral("sort_groups_after"), int(GroupPlacementPolicy::end)}},
                        int(groupPlacement_), [this](int v) { groupPlacement_ = GroupPlacementPolicy(v); },
                        nullptr)));
        auto* inside = new QCheckBox(moreOptions_);
        inside->setObjectName(QStringLiteral("sort_inside_groups"));
        bindLocalizedTitle(inside, QStringLiteral("sort_inside_groups"));
        inside->setChecked(sortInsideGroups_);
        connect(inside, &QCheckBox::toggled, this, [this](bool on) { sortInsideGroups_ = on; });
        options->addWidget(inside);
        auto* keep = new QCheckBox(moreOptions_);
        keep->setObjectName(QStringLiteral("sort_keep_on_pages"));
        bindLocalizedTitle(keep, QStringLiteral("sort_keep_on_pages"));
        keep->setChecked(keepOnPages_);
        connect(keep, &QCheckBox::toggled, this, [this](bool on) { keepOnPages_ = on; });
        options->addWidget(keep);

        // Page scope: radio group, then the checklist while specific pages are chosen.
        auto* scope = new QWidget(moreOptions_);
        auto* scopeColumn = new QVBoxLayout(scope);
        scopeColumn->setContentsMargins(0, 0, 0, 0);
        scopeColumn->setSpacing(4);
        auto* radios = new QButtonGroup(scope);
        const std::pair<const char*, PageScopeSelection> choices[] = {
            {"sort_scope_all_pages", PageScopeSelection::allPages},
            {"sort_scope_current_page", PageScopeSelection::currentPage},
            {"sort_scope_specific_pages", PageScopeSelection::specificPages}};
        for (const auto& [key, value] : choices) {
            auto* radio = new QRadioButton(scope);
            radio->setObjectName(QString::fromLatin1(key));
            bindLocalizedTitle(radio, QString::fromLatin1(key));
            radio->setChecked(value == pageScopeSelection_);
            radios->addButton(radio, int(value));
            scopeColumn->addWidget(radio);
        }
        checklist_ = new QScrollArea(scope);
        checklist_->setObjectName(QStringLiteral("sort_page_checklist"));
        checklist_->setWidgetResizable(true);
        checklist_->setMaximumHeight(checklistMaxHeight);
        checklist_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto* list = new QWidget;
        auto* listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(4, 4, 4, 4);
        listColumn->setSpacing(1);
        for (std::size_t i = 0; i < inputs_.pages.size(); ++i) {
            auto* row = new PageChecklistRow(inputs_.pages[i], qsizetype(i), list);
            // The index is captured by value and counts from 0, matching the entries of
            // selectedPageIndices_. The click changes the set, and syncControls then sets the
            // row's selected state from it.
            connect(row, &QAbstractButton::clicked, this, [this, i] { togglePageSelection(qint64(i)); });
            listColumn->addWidget(row);
            rows_.push_back(row);
        }
        listColumn->addStretch(1);
        checklist_->setWidget(list);
        // The checklist is as tall as its rows need, up to checklistMaxHeight: a hint of 90 gives
        // 92, while a hint of 400 gives 150 and scrolling.
        const int wanted = list->sizeHint().height() + 2;
        checklist_->setFixedHeight(qMin(wanted, checklistMaxHeight));
        scopeColumn->addWidget(checklist_);
        connect(radios, &QButtonGroup::idClicked, this, [this](int id) {
            pageScopeSelection_ = PageScopeSelection(id);
            syncControls();
        });
        options->addWidget(section(QStringLiteral("sort_page_scope"), scope));
        column->addWidget(moreOptions_);
    }

    sort_ = new QPushButton(this);
    sort_->setObjectName(QStringLiteral("sort_button"));
    bindLocalizedTitle(sort_, QStringLiteral("sort_button"));
    sort_->setDefault(true);
    sort_->setFixedWidth(columnWidth);
    connect(sort_, &QPushButton::clicked, this, &SortDialogView::performSort);
    column->addWidget(sort_);
    // Runs last because it touches the panel, the checklist and the rows; at the defaults it hides
    // the panel.
    syncControls();
}

// With base "Sort" and group "Games" this gives "Sort · Games". A group without a name leaves
// nothing after the dot.
QString SortDialogView::titleText() const {
    const QString base = LanguageManager::shared().localizedString(QStringLiteral("sort_dialog_title"));
    if (!inputs_.isInGroup) {
        return base;
    }
    return base + QStringLiteral(" \u00B7 ") + inputs_.groupName.value_or(QString());
}

QWidget* SortDialogView::section(const QString& labelKey, QWidget* control) {
    auto* box = new QWidget(this);
    box->setObjectName(labelKey);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new ReactiveLocalizedText(labelKey, {}, box);
    label->setFont(TypeScale::font(TypeScale::Style::callout, QFont::Normal, label->font()));
    setWindowTextColor(label, secondaryTextColor(this));
    column->addWidget(label);
    control->setParent(box);
    column->addWidget(control);
    return box;
}

// Builds a row of checkable buttons, one checked at a time. Each pair holds the title key, which
// doubles as the object name, and the group id passed to onPick. groupOut may be null when no
// button has to be checked from code later, as for group placement.
QWidget* SortDialogView::segmented(const std::vector<std::pair<QString, int>>& segments, int checked,
                                   const std::function<void(int)>& onPick, QButtonGroup** groupOut) {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(bar);
    group->setExclusive(true);
    for (const auto& [key, value] : segments) {
        auto* button = new QPushButton(bar);
        button->setObjectName(key);
        button->setCheckable(true);
        button->setChecked(value == checked);
        bindLocalizedTitle(button, key);
        group->addButton(button, value);
        row->addWidget(button, 1);
    }
    // idClicked comes from clicks and not from setChecked, so syncControls can move the check mark
    // without calling onPick again.
    connect(group, &QButtonGroup::idClicked, this, [onPick](int id) { onPick(id); });
    if (groupOut) {
        *groupOut = group;
    }
    return bar;
}

// Searches all descendants by object name. The result is null if the name belongs to another kind
// of widget, such as a section box, and for the option controls inside a group, where they are not
// built.
QAbstractButton* SortDialogView::control(const QString& key) const {
    return findChild<QAbstractButton*>(key);
}

// Picking the current criterion again returns early and keeps a direction chosen by hand. A real
// change overwrites it: after most opened with ascending, recently opened starts at descending.
void SortDialogView::setCriteria(SortCriteria criteria) {
    if (criteria == criteria_) {
        return;
    }
    criteria_ = criteria;
    // Names read best A to Z; counts and dates newest or most first.
    direction_ =
        criteria == SortCriteria::alphabetical ? SortDirection::ascending : SortDirection::descending;
    syncControls();
}

void SortDialogView::setDirection(SortDirection direction) {
    direction_ = direction;
    syncControls();
}

void SortDialogView::toggleMoreOptions() {
    showMoreOptions_ = !showMoreOptions_;
    syncControls();
}

// remove returns false when the index was not in the set, and only then is it inserted: with {0,
// 2}, toggling 2 leaves {0}, and toggling 1 then gives {0, 1}.
void SortDialogView::togglePageSelection(qint64 index) {
    if (!selectedPageIndices_.remove(index)) {
        selectedPageIndices_.insert(index);
    }
    syncControls();
}

// Pushes criterion, direction, visibility and page selection out to the controls. Group placement
// and the two check boxes change only through their own controls, so they are not refreshed here.
void SortDialogView::syncControls() {
    if (QAbstractButton* b = criteriaGroup_->button(int(criteria_))) {
        b->setChecked(true);
    }
    if (QAbstractButton* b = directionGroup_->button(int(direction_))) {
        b->setChecked(true);
    }
    if (moreOptions_) {
        moreOptions_->setVisible(showMoreOptions_);
        checklist_->setVisible(pageScopeSelection_ == PageScopeSelection::specificPages);
    }
    for (PageChecklistRow* row : rows_) {
        row->setSelected(selectedPageIndices_.contains(row->index()));
    }
    adjustSize();
    if (parentWidget()) {
        parentWidget()->update();
    }
}

// Inside a group the placement, page and nested-sorting controls do not exist, so those fields go
// out with their defaults.
SortConfiguration SortDialogView::configuration() const {
    SortConfiguration config;
    config.criteria = criteria_;
    config.direction = direction_;
    config.groupPlacement = groupPlacement_;
    config.sortInsideGroups = sortInsideGroups_;
    switch (pageScopeSelection_) {
    case PageScopeSelection::allPages:
        config.pageScope = PageScope::allPages();
        break;
    case PageScopeSelection::currentPage:
        config.pageScope = PageScope::currentPageOnly();
        break;
    case PageScopeSelection::specificPages:
        // Ticked pages survive a switch to another scope but are sent only with this one.
        config.pageScope = PageScope::specificPages(selectedPageIndices_);
        break;
    }
    config.keepOnPages = keepOnPages_;
    return config;
}

// The request is read before close runs, and no member is used after it. Without an action manager
// the dialog closes with nothing sorted.
void SortDialogView::performSort() {
    if (inputs_.actionManager) {
        inputs_.actionManager->sortGrid(configuration());
    }
    if (inputs_.close) {
        inputs_.close();
    }
}

// Return and the keypad's Enter arrive as different key codes, so both are tested. Other keys get
// QWidget's default handling.
void SortDialogView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        performSort();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace mosaro
