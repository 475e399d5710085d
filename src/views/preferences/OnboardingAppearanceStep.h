#pragma once

// The onboarding step that picks the window mode and the page indicator of
// the grid. A click stores the setting at once; a window-mode click also
// switches the grid window right away (also when the mode is the one in
// use). The check marks follow the settings, wherever they are changed.

#include "settings/Configuration.h"
#include "settings/LanguageManager.h"

#include <QtWidgets/QWidget>

#include <functional>

namespace mosaro {

class OnboardingSelectionRow;

class OnboardingAppearanceStep : public QWidget {
    Q_OBJECT
public:
    // applyWindowMode switches the grid window to the stored mode; by default
    // the application delegate's, when there is one.
    explicit OnboardingAppearanceStep(QWidget* parent = nullptr,
                                      Configuration& config = Configuration::shared(),
                                      LanguageManager& languageManager = LanguageManager::shared(),
                                      std::function<void()> applyWindowMode = {});

    void setWindowMode(WindowMode mode);
    void setPageSelectorStyle(PageSelectorStyle style);

    // The rows, named after their title keys.
    QList<OnboardingSelectionRow*> windowModeRows() const { return windowModeRows_; }
    QList<OnboardingSelectionRow*> pageSelectorRows() const { return pageSelectorRows_; }

private:
    void updateRows();

    Configuration& config_;
    std::function<void()> applyWindowMode_;
    QList<OnboardingSelectionRow*> windowModeRows_;
    QList<OnboardingSelectionRow*> pageSelectorRows_;
};

} // namespace mosaro
