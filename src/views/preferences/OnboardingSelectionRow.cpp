/*
 * Lays out a clickable row of icon, texts and check mark, and redraws it when its selected state
 * is set. A click runs the stored action and leaves the state alone; the look follows when the
 * owner calls setSelected, which restyles the frame and check mark and then repaints the icon. The
 * static helpers do the frame and check mark part for other row types too, and take what they need
 * as arguments.
 */
#include "views/preferences/OnboardingSelectionRow.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/overlays/SymbolImage.h"
#include "views/preferences/OnboardingStyle.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

using namespace OnboardingStyle;

OnboardingSelectionRow::OnboardingSelectionRow(const QString& icon, const QString& titleKey,
                                               const std::optional<QString>& subtitleKey, bool isSelected,
                                               std::function<void()> action, QWidget* parent,
                                               LanguageManager& languageManager)
    : RoundedFrameButton(parent), icon_(icon), titleKey_(titleKey), isSelected_(isSelected) {
    setObjectName(titleKey);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);

    iconLabel_ = new QLabel(this);
    iconLabel_->setObjectName(QStringLiteral("icon"));
    iconLabel_->setFixedWidth(24);
    iconLabel_->setAlignment(Qt::AlignCenter);
    iconLabel_->setProperty("symbolName", icon);
    row->addWidget(iconLabel_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        OnboardingStyle::text(titleKey, this, languageManager, TextStyle::body, primaryColor(this)));
    if (subtitleKey) {
        texts->addWidget(OnboardingStyle::text(*subtitleKey, this, languageManager, TextStyle::caption,
                                               secondaryColor(this)));
    }
    row->addLayout(texts, 1);

    checkmark_ = makeCheckmark(this);
    row->addWidget(checkmark_, 0, Qt::AlignVCenter);

    // Runs after the labels are made, since it reaches just those that exist by now; a label added
    // later would need the attribute set as well to let clicks through to the row.
    for (QLabel* label : findChildren<QLabel*>()) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        // An empty std::function throws when called, so a row without an action simply does
        // nothing.
        if (action) {
            action();
        }
    });
    // Comes last because it uses both iconLabel_ and checkmark_.
    setSelected(isSelected);
}

void OnboardingSelectionRow::setSelected(bool selected) {
    isSelected_ = selected;
    applySelectionLook(this, checkmark_, selected);
    updateIcon();
}

// The colour is part of the pixmap, so a change of selection needs a new picture. QFontInfo gives
// a point size even for a font set in pixels; at 10 points the symbol is asked for at 13.
void OnboardingSelectionRow::updateIcon() {
    const QColor color = isSelected_ ? primaryColor(this) : secondaryColor(this);
    iconLabel_->setPixmap(symbolImage(icon_, QFontInfo(font()).pointSizeF() * 1.3, color));
}

// A null check mark is allowed and leaves just the frame to change. The property is set on both
// paths, so it can be read back as the state of the row.
void OnboardingSelectionRow::applySelectionLook(RoundedFrameButton* row, QLabel* checkmark, bool selected) {
    row->setProperty("selected", selected);
    row->setFrameStyle(primaryColor(row, selected ? 0.12 : 0.05),
                       selected ? primaryColor(row, 0.3) : QColor(Qt::transparent), 1, 8);
    if (checkmark) {
        checkmark->setVisible(selected);
    }
}

QLabel* OnboardingSelectionRow::makeCheckmark(QWidget* row) {
    auto* check = new QLabel(row);
    check->setObjectName(QStringLiteral("checkmark"));
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    check->setPixmap(
        symbolImage(QStringLiteral("checkmark"), QFontInfo(row->font()).pointSizeF(), primaryColor(row)));
    return check;
}

} // namespace mosaro
