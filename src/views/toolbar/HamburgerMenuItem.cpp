/*
 * Builds one menu row and keeps its labels up to date. The child labels let the mouse through, so
 * hovering and clicking reach the row, and the button base class handles them. The pointer and the
 * keyboard lead to the same highlight, which the base class paints behind the labels. The shortcut
 * is split into two labels, and that split is made again whenever the language changes.
 */
#include "views/toolbar/HamburgerMenuItem.h"

#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/TypeScale.h"
#include "views/overlays/TextColor.h"
#include "views/toolbar/ShortcutText.h"
#include "views/toolbar/ToolbarSymbols.h"

#include <QFontDatabase>
#include <QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace mosaro {

HamburgerMenuItem::HamburgerMenuItem(const QString& titleKey, std::optional<QString> icon,
                                     std::optional<QString> shortcut, bool indented, QWidget* parent)
    : HoverHighlightButton(parent), titleKey_(titleKey), icon_(std::move(icon)),
      shortcut_(std::move(shortcut)), indented_(indented) {
    setObjectName(QStringLiteral("menu_row_") + titleKey);
    setAttribute(Qt::WA_Hover);
    // Rows take no keyboard focus, which leaves the keys to the menu's popup; it marks the chosen
    // row through setKeyHighlighted.
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    // An indented row starts 16 further in and, with 8 instead of 12 above and below, is 8 lower
    // in height around the same content.
    row->setContentsMargins(indented ? 32 : 16, indented ? 8 : 12, 16, indented ? 8 : 12);
    if (icon_) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setFixedWidth(16);
        iconLabel->setAlignment(Qt::AlignCenter);
        iconLabel->setPixmap(toolbarSymbol(*icon_, 14, secondaryTextColor(this), devicePixelRatioF()));
        row->addWidget(iconLabel);
    }
    title_ = new ReactiveLocalizedText(titleKey, {}, this);
    // The title takes all spare width, which pushes the shortcut and the chevron to the far edge.
    row->addWidget(title_, 1);
    if (shortcut_) {
        // The modifier names in the interface font, the key in the
        // monospaced one, both at 12 points.
        auto* pair = new QHBoxLayout;
        pair->setSpacing(0);
        auto addPart = [&](const QFont& font) {
            auto* part = new QLabel(this);
            part->setTextFormat(Qt::PlainText);
            part->setFont(font);
            setWindowTextColor(part, secondaryTextColor(this));
            pair->addWidget(part);
            return part;
        };
        shortcutModifiers_ = addPart(TypeScale::font(12, QFont::Normal, font()));
        shortcutKey_ =
            addPart(TypeScale::font(12, QFont::Normal, QFontDatabase::systemFont(QFontDatabase::FixedFont)));
        row->addLayout(pair);
        showShortcut();
        // The names follow the chosen language.
        connect(&LanguageManager::shared(), &LanguageManager::currentLanguageChanged, this,
                &HamburgerMenuItem::showShortcut);
    }
    chevronLabel_ = new QLabel(this);
    chevronLabel_->hide();
    row->addWidget(chevronLabel_);
    // The row itself takes every click, also over its labels.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setHoverFade(qRound(hoverDuration * 1000), QEasingCurve::InOutQuad);
}

// For the text "Ctrl+O" and an offset of 5 the labels read "Ctrl+" and "O". With an offset of 0
// the modifier label is hidden and the whole text goes to the key label. Call this only on a row
// with a shortcut: the optional is dereferenced unchecked, and the two labels do not exist
// otherwise.
void HamburgerMenuItem::showShortcut() {
    const QString text = ShortcutText::forDisplay(*shortcut_);
    const qsizetype split = ShortcutText::keyOffset(text);
    shortcutModifiers_->setText(text.left(split));
    shortcutModifiers_->setVisible(split > 0);
    shortcutKey_->setText(text.mid(split));
}

// Passing no value hides the label, which also removes its gap from the row.
void HamburgerMenuItem::setChevron(std::optional<QString> chevron) {
    chevron_ = std::move(chevron);
    chevronLabel_->setVisible(chevron_.has_value());
    if (chevron_) {
        chevronLabel_->setPixmap(toolbarSymbol(*chevron_, 10, secondaryTextColor(this), devicePixelRatioF()));
    }
}

void HamburgerMenuItem::setKeyHighlighted(bool highlighted) {
    if (highlighted != keyHighlighted_) {
        keyHighlighted_ = highlighted;
        // The flag is stored first because highlightTarget reads it.
        refreshHighlight();
    }
}

void HamburgerMenuItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!isEnabled()) {
        p.setOpacity(0.5);
    }
    // A disabled row shows no highlight, even with the pointer over it.
    if (isEnabled()) {
        paintHighlight(p);
    }
}

} // namespace mosaro
