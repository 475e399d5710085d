/*
 * Fills a column with set-up buttons and keeps it in step with whether the App Store database file
 * exists. Construction leaves the layout empty; refresh checks the file and calls rebuild when the
 * answer differs from the last one. A click passes that button's choice to the callback in the
 * options.
 */
#include "views/preferences/SetupChoiceColumn.h"

#include "model/MosaroState.h"
#include "settings/ReactiveLocalizedText.h"
#include "views/overlays/RoundedFrameButton.h"
#include "views/preferences/OnboardingStyle.h"

#include <QFileInfo>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

SetupChoiceColumn::SetupChoiceColumn(Options options, QWidget* parent, LanguageManager& languageManager)
    : QWidget(parent), options_(std::move(options)), manager_(languageManager) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
}

void SetupChoiceColumn::refresh() {
    const bool withAppStore = QFileInfo::exists(MosaroState::appStoreDatabasePath());
    // An empty optional differs from both true and false, so the first refresh builds the buttons
    // even when the file is absent.
    if (withAppStore_ != withAppStore) {
        rebuild(withAppStore);
    }
}

QList<QPushButton*> SetupChoiceColumn::buttons() const {
    QList<QPushButton*> buttons;
    // Walks the layout rather than the child widgets: replaced buttons stay children until their
    // deferred deletion but have already left the layout.
    for (int i = 0; i < layout_->count(); ++i) {
        if (auto* b = qobject_cast<QPushButton*>(layout_->itemAt(i)->widget())) {
            buttons << b;
        }
    }
    return buttons;
}

void SetupChoiceColumn::rebuild(bool withAppStore) {
    withAppStore_ = withAppStore;
    // Later, not now: this may run from inside one of these buttons' clicks.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once, since the old button lives until the event loop deletes it and would
            // otherwise stay visible among the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the item to the caller, and deleting it does not delete the widget.
        delete item;
    }
    const QColor color = OnboardingStyle::primaryColor(this);
    for (const SetupChoice& choice : OnboardingDBStep::setupChoices(withAppStore)) {
        auto* button = new RoundedFrameButton(this);
        // The pointer to member picks which string field of the choice becomes the name; by
        // default it is the key.
        button->setObjectName(choice.*options_.name);
        button->setFrameStyle(OnboardingStyle::primaryColor(this, options_.fillOpacity),
                              OnboardingStyle::primaryColor(this, options_.outlineOpacity), 0.5, 8);
        button->setMinimumWidth(260);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(24, 12, 24, 12);
        row->addWidget(
            OnboardingDBStep::setupOptionLabel(choice.symbol, choice.key, button, color, manager_));
        bindLocalizedTitle(button, choice.key, manager_);
        button->setEnabled(options_.enabled);
        // The connection keeps its own copies: the click may delete the column.
        connect(button, &QPushButton::clicked, this, [clicked = options_.clicked, choice] {
            if (clicked) {
                clicked(choice);
            }
        });
        layout_->addWidget(button);
    }
}

} // namespace mosaro
