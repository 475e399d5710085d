#pragma once

// The onboarding step that picks the interface language: one row per
// language (flag and native name, as stored in the language list), the
// current one checked. A click switches the language at once, so every
// live-localised text on screen follows.

#include "settings/LanguageManager.h"

#include <QtWidgets/QWidget>

class QPushButton;

namespace mosaro {

class OnboardingLanguageStep : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingLanguageStep(QWidget* parent = nullptr,
                                    LanguageManager& languageManager = LanguageManager::shared());

    void selectLanguage(const QString& code);
    // The row of a language, named "language_row_<code>"; its "selected"
    // property says whether it is checked.
    QPushButton* rowFor(const QString& code) const;

private:
    void updateRows();

    LanguageManager& manager_;
    QList<QPushButton*> rows_;
};

} // namespace mosaro
