/*
 * Shows an uninstall plan and collects which associated data should go with the applications. The
 * constructor builds the sections from the plan, then asks for the group sizes, which arrive
 * through a callback. Ticks live in selectedGroupKeys_ and sizes in groupByteCounts_, both keyed
 * by a group's titleKey; the checkboxes only mirror them. A change to either ends in
 * refreshCheckboxes, and the confirm click turns the ticked keys back into paths.
 */
#include "uninstall/UninstallConfirmationPopup.h"

#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/TypeScale.h"
#include "uninstall/AssociatedDataSizes.h"
#include "uninstall/UninstallFlow.h"

#include <QFontDatabase>
#include <QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {
namespace {

// Returns a column that holds only its heading; the caller adds the content below through the
// column's layout.
QWidget* section(const char* headingKey, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* heading = new ReactiveLocalizedText(QString::fromLatin1(headingKey), {}, column);
    heading->setFont(TypeScale::font(TypeScale::Style::headline, QFont::DemiBold, heading->font()));
    layout->addWidget(heading);
    return column;
}

} // namespace

// The plan is moved into plan_ before the body runs, so everything below must read plan_ and not
// the parameter, which is left moved-from.
UninstallConfirmationPopup::UninstallConfirmationPopup(QWidget* parent, UninstallAppsAction::Plan plan,
                                                       std::function<void(const QStringList&)> onConfirm,
                                                       std::function<void()> onCancel)
    : UninstallPopupFrame(parent, cardWidth, QStringLiteral("uninstall_confirm_title"), std::move(onCancel)),
      plan_(std::move(plan)), onConfirm_(std::move(onConfirm)) {
    setObjectName(QStringLiteral("uninstall_confirmation_popup"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QWidget* willRemove = section("uninstall_will_remove_heading", body);
    QStringList titles;
    for (const auto& candidate : plan_.candidates) {
        // What moves, when the grid knows the application through a link.
        QStringList links;
        for (const QString& link : candidate.links) {
            links << UninstallFlow::abbreviatedPath(link);
        }
        // An application without links shows its title alone. With links, the title is followed by
        // a note naming the real bundle and the joined link paths, so the user sees that both will
        // move.
        titles << (links.isEmpty() ? candidate.title
                                   : candidate.title + QStringLiteral(" \u2014 ") +
                                         localizedFormat("uninstall_link_note",
                                                         UninstallFlow::abbreviatedPath(candidate.url),
                                                         links.join(QStringLiteral(", "))));
    }
    willRemove->layout()->addWidget(makeBulletList(titles, 6));
    column->addWidget(willRemove);

    // A section with nothing to list is left out entirely, heading included.
    if (!plan_.skipped.empty()) {
        QWidget* cannotRemove = section("uninstall_cannot_remove_heading", body);
        QStringList lines;
        for (const auto& skipped : plan_.skipped) {
            lines << skipped.title + QStringLiteral(" \u2014 ") +
                         localized(skipped.reasonKey.toUtf8().constData());
        }
        QWidget* list = makeBulletList(lines, 6, nullptr, TextTone::secondary);
        list->setObjectName(QStringLiteral("uninstall_skipped_list"));
        cannotRemove->layout()->addWidget(list);
        column->addWidget(cannotRemove);
    }

    if (!plan_.associatedDataGroups.empty()) {
        auto* divider = new QFrame(body);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        column->addWidget(divider);
        auto* data = new QWidget(body);
        auto* dataColumn = new QVBoxLayout(data);
        dataColumn->setContentsMargins(0, 0, 0, 0);
        dataColumn->setSpacing(10);
        // allDataState and totalSizeText already work here: nothing is ticked, so the state is
        // off, and no counts have arrived, so there is no size text yet.
        allData_ = new DataSelectionCheckbox(
            allDataState(), QStringLiteral("uninstall_data_all"), totalSizeText(), QFont::DemiBold,
            [this] { toggleAllData(); }, data);
        allData_->setObjectName(QStringLiteral("uninstall_data_all"));
        dataColumn->addWidget(allData_);
        auto* groups = new QWidget(data);
        auto* groupColumn = new QVBoxLayout(groups);
        groupColumn->setContentsMargins(10, 0, 0, 0);
        groupColumn->setSpacing(10);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(11);
        for (const auto& group : plan_.associatedDataGroups) {
            auto* entry = new QWidget(groups);
            auto* entryColumn = new QVBoxLayout(entry);
            entryColumn->setContentsMargins(0, 0, 0, 0);
            entryColumn->setSpacing(3);
            const QString key = group.titleKey;
            // The box starts off to match the empty selection. Its handler captures a copy of the
            // key, because it runs long after this loop has ended, and the same key finds the box
            // again in groupBoxes_.
            auto* box = new DataSelectionCheckbox(
                DataCheckboxState::off, key, std::nullopt, QFont::Normal, [this, key] { toggleGroup(key); },
                entry);
            box->setObjectName(key);
            groupBoxes_.insert(key, box);
            entryColumn->addWidget(box);
            for (const QString& url : group.urls) {
                auto* path = new QLabel(entry);
                // Plain text keeps a path that happens to contain markup characters from being
                // rendered as rich text.
                path->setTextFormat(Qt::PlainText);
                path->setFont(mono);
                setTextTone(path, TextTone::tertiary);
                path->setContentsMargins(24, 0, 0, 0);
                // The width left for a path is 560 - 44 - 10 - 24 - 16 = 466 pixels: 44 matches
                // the narrower body, 10 the indent of the groups and 24 the indent of this label.
                // Change those margins and this sum together. Eliding in the middle keeps both the
                // start of the path and its last name visible, and the tooltip holds the full
                // path.
                path->setText(QFontMetrics(mono).elidedText(UninstallFlow::abbreviatedPath(url),
                                                            Qt::ElideMiddle, cardWidth - 44 - 10 - 24 - 16));
                path->setToolTip(url);
                entryColumn->addWidget(path);
            }
            groupColumn->addWidget(entry);
        }
        dataColumn->addWidget(groups);
        auto* note = new ReactiveLocalizedText(QStringLiteral("uninstall_data_note"), {}, data);
        note->setFont(TypeScale::font(TypeScale::Style::caption, QFont::Normal, note->font()));
        note->setWordWrap(true);
        setTextTone(note, TextTone::secondary);
        dataColumn->addWidget(note);
        column->addWidget(data);

        QPointer<UninstallConfirmationPopup> self(this);
        // Requested after all boxes exist, so the counts find their boxes however soon they come.
        // The guarded pointer drops counts that arrive after the popup is destroyed.
        AssociatedDataSizes::computeGroupByteCounts(plan_.associatedDataGroups,
                                                    [self](QMap<QString, qint64> counts) {
                                                        if (self) {
                                                            self->setGroupByteCounts(counts);
                                                        }
                                                    });
    }
    column->addStretch(1);
    body->setFixedWidth(cardWidth - 44);
    addContent(makeScrollArea(body, 430));

    // The number on the button counts candidates only: 3 candidates and 2 skipped applications
    // give 3.
    QPushButton* uninstall =
        makeButton(QStringLiteral("uninstall_confirm_button"), {qint64(plan_.candidates.size())}, nullptr);
    // The selection is read at the moment of the click, so it includes the last tick the user
    // made.
    connect(uninstall, &QPushButton::clicked, this, [this] {
        if (onConfirm_) {
            onConfirm_(selectedDataURLs());
        }
    });
    setButtons(true, {}, uninstall, true);
}

// Counts are replaced and not merged, so a group missing from the new map loses its size text.
void UninstallConfirmationPopup::setGroupByteCounts(const QMap<QString, qint64>& counts) {
    groupByteCounts_ = counts;
    refreshCheckboxes();
}

// Compares the number of ticked keys with the number of groups: of 3 groups, 0 ticked is off, 2 is
// mixed and 3 is on. This relies on each group having its own titleKey, since a set holds equal
// keys once.
DataCheckboxState UninstallConfirmationPopup::allDataState() const {
    if (selectedGroupKeys_.isEmpty()) {
        return DataCheckboxState::off;
    }
    return selectedGroupKeys_.size() == qsizetype(plan_.associatedDataGroups.size())
               ? DataCheckboxState::on
               : DataCheckboxState::mixed;
}

// From the mixed state this ticks everything; only a full selection is cleared. With 2 of 3 groups
// ticked, the first call selects 3 and the next selects 0.
void UninstallConfirmationPopup::toggleAllData() {
    if (selectedGroupKeys_.size() == qsizetype(plan_.associatedDataGroups.size())) {
        selectedGroupKeys_.clear();
    } else {
        for (const auto& group : plan_.associatedDataGroups) {
            selectedGroupKeys_.insert(group.titleKey);
        }
    }
    refreshCheckboxes();
}

void UninstallConfirmationPopup::toggleGroup(const QString& titleKey) {
    // QSet::remove returns false when the key was absent, so one lookup both unticks a ticked
    // group and detects one that must be ticked.
    if (!selectedGroupKeys_.remove(titleKey)) {
        selectedGroupKeys_.insert(titleKey);
    }
    refreshCheckboxes();
}

std::optional<QString> UninstallConfirmationPopup::groupSizeText(const QString& titleKey) const {
    if (const auto it = groupByteCounts_.constFind(titleKey); it != groupByteCounts_.constEnd()) {
        return AssociatedDataSizes::formatByteCount(*it);
    }
    return std::nullopt;
}

std::optional<QString> UninstallConfirmationPopup::totalSizeText() const {
    // No total is given until there are as many counts as groups, because a partial sum would look
    // like the final size. With two groups, one count of 1000 gives nothing; adding 2000 gives the
    // text for 3000.
    if (groupByteCounts_.size() != qsizetype(plan_.associatedDataGroups.size())) {
        return std::nullopt;
    }
    qint64 total = 0;
    for (const qint64 bytes : groupByteCounts_) {
        total += bytes;
    }
    return AssociatedDataSizes::formatByteCount(total);
}

// Walks the plan and not the set, so the paths come out in plan order, whatever order the groups
// were ticked in. With nothing ticked the list is empty.
QStringList UninstallConfirmationPopup::selectedDataURLs() const {
    QStringList urls;
    for (const auto& group : plan_.associatedDataGroups) {
        if (selectedGroupKeys_.contains(group.titleKey)) {
            urls += group.urls;
        }
    }
    return urls;
}

void UninstallConfirmationPopup::refreshCheckboxes() {
    // The master checkbox exists only if the plan has associated data; without it groupBoxes_ is
    // empty too and the loop does nothing.
    if (allData_) {
        allData_->setState(allDataState());
        allData_->setDetail(totalSizeText());
    }
    for (auto it = groupBoxes_.cbegin(); it != groupBoxes_.cend(); ++it) {
        (*it)->setState(selectedGroupKeys_.contains(it.key()) ? DataCheckboxState::on
                                                              : DataCheckboxState::off);
        (*it)->setDetail(groupSizeText(it.key()));
    }
}

} // namespace mosaro
