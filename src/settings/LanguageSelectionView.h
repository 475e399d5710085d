#pragma once

// The language popup: a card listing the eight interface languages over the
// popup frame. Clicking a row only marks it; Apply hands the marked code to
// the language manager (even when it is the current one) and closes, Cancel
// closes without a change. Every showing starts from the current language.

#include "settings/LanguageManager.h"
#include "views/overlays/PopupBaseView.h"

class QPushButton;

namespace mosaro {

class LanguageSelectionView : public PopupBaseView {
    Q_OBJECT
public:
    explicit LanguageSelectionView(QWidget* parent,
                                   LanguageManager& languageManager = LanguageManager::shared());

    const QString& selectedLanguage() const { return selectedLanguage_; }
    void setSelectedLanguage(const QString& code);

    void applyLanguage();

    // The row of a language (named "language_row_<code>"); its "marked"
    // property says whether it carries the check mark.
    QPushButton* rowFor(const QString& code) const;
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* applyButton() const { return apply_; }

signals:
    void selectedLanguageChanged();

private:
    void updateRows();

    LanguageManager& manager_;
    QString selectedLanguage_;
    QList<QPushButton*> rows_;
    QPushButton* cancel_;
    QPushButton* apply_;
};

} // namespace mosaro
