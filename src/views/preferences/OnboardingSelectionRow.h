#pragma once

// One choice of an onboarding step: a symbol, a live-localised title with an
// optional subtitle, and a check mark while it is the selected choice, on a
// rounded frame that is stronger when selected. Clicking runs the action;
// the owner decides what is selected.

#include "settings/LanguageManager.h"
#include "views/overlays/RoundedFrameButton.h"

#include <functional>
#include <optional>

class QLabel;

namespace mosaro {

class OnboardingSelectionRow : public RoundedFrameButton {
    Q_OBJECT
public:
    OnboardingSelectionRow(const QString& icon, const QString& titleKey,
                           const std::optional<QString>& subtitleKey, bool isSelected,
                           std::function<void()> action, QWidget* parent = nullptr,
                           LanguageManager& languageManager = LanguageManager::shared());

    const QString& icon() const { return icon_; }
    const QString& titleKey() const { return titleKey_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);

    // The look of a selectable row (fill, outline, check mark), shared with
    // the rows that carry content of their own.
    static void applySelectionLook(RoundedFrameButton* row, QLabel* checkmark, bool selected);
    static QLabel* makeCheckmark(QWidget* row);

private:
    void updateIcon();

    QString icon_;
    QString titleKey_;
    bool isSelected_;
    QLabel* iconLabel_;
    QLabel* checkmark_;
};

} // namespace mosaro
