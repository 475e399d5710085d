#pragma once

// One row of the command menu: icon, live-localised title, an optional
// shortcut label (a label only; the row registers no shortcut) and an
// optional chevron. The whole row takes clicks; the accent at 10 % fades in
// behind it while the pointer is over it. Indented rows belong to a submenu.

#include "views/overlays/HoverHighlightButton.h"

#include <optional>

class QLabel;

namespace mosaro {

class ReactiveLocalizedText;

class HamburgerMenuItem : public HoverHighlightButton {
    Q_OBJECT
public:
    static constexpr double hoverDuration = 0.15;

    HamburgerMenuItem(const QString& titleKey, std::optional<QString> icon, std::optional<QString> shortcut,
                      bool indented, QWidget* parent = nullptr);

    const QString& titleKey() const { return titleKey_; }
    const std::optional<QString>& icon() const { return icon_; }
    const std::optional<QString>& shortcut() const { return shortcut_; }
    const std::optional<QString>& chevron() const { return chevron_; }
    void setChevron(std::optional<QString> chevron);
    bool isIndented() const { return indented_; }
    ReactiveLocalizedText* titleLabel() const { return title_; }
    // The row the keyboard points at in the open menu: highlighted as under the pointer.
    bool isKeyHighlighted() const { return keyHighlighted_; }
    void setKeyHighlighted(bool highlighted);
    // The shortcut as the keyboard names it ("Ctrl+"), and its key.
    QLabel* shortcutModifiersLabel() const { return shortcutModifiers_; }
    QLabel* shortcutKeyLabel() const { return shortcutKey_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    qreal highlightTarget() const override { return isHovered() || keyHighlighted_ ? 1.0 : 0.0; }

private:
    void showShortcut();

    QString titleKey_;
    std::optional<QString> icon_;
    std::optional<QString> shortcut_;
    std::optional<QString> chevron_;
    bool indented_;
    bool keyHighlighted_ = false;
    ReactiveLocalizedText* title_;
    QLabel* shortcutModifiers_ = nullptr;
    QLabel* shortcutKey_ = nullptr;
    QLabel* chevronLabel_;
};

} // namespace mosaro
