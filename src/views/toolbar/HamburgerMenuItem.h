#pragma once

// One row of the command menu: icon, live-localised title, an optional
// shortcut label (a label only; the row registers no shortcut) and an
// optional chevron. The whole row takes clicks; the accent at 10 % fades in
// behind it while the pointer is over it. Indented rows belong to a submenu.

#include <QtWidgets/QAbstractButton>

#include <optional>

class QLabel;
class QVariantAnimation;

namespace mosaro {

class ReactiveLocalizedText;

class HamburgerMenuItem : public QAbstractButton {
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
    bool isHovered() const { return isHovered_; }
    ReactiveLocalizedText* titleLabel() const { return title_; }
    QLabel* shortcutLabel() const { return shortcutLabel_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    QString titleKey_;
    std::optional<QString> icon_;
    std::optional<QString> shortcut_;
    std::optional<QString> chevron_;
    bool indented_;
    bool isHovered_ = false;
    qreal highlight_ = 0;
    ReactiveLocalizedText* title_;
    QLabel* shortcutLabel_ = nullptr;
    QLabel* chevronLabel_;
    QVariantAnimation* animation_;
};

} // namespace mosaro
