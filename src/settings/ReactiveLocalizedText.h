#pragma once

// A label that holds a localisation key (and printf-style arguments) rather
// than a finished text, and looks the key up again whenever the language
// changes. Always plain text.

#include "settings/LanguageManager.h"

#include <QVariantList>
#include <QtWidgets/QLabel>

#include <functional>

class QAbstractButton;

namespace mosaro {

class ReactiveLocalizedText : public QLabel {
    Q_OBJECT
public:
    explicit ReactiveLocalizedText(const QString& key, const QVariantList& arguments = {},
                                   QWidget* parent = nullptr,
                                   LanguageManager& languageManager = LanguageManager::shared());

    const QString& key() const { return key_; }
    void setKey(const QString& key);
    const QVariantList& arguments() const { return arguments_; }
    void setArguments(const QVariantList& arguments);
    LanguageManager& languageManager() const { return manager_; }

    // The text of key in the manager's table; formatted only when there are
    // arguments, so a literal percent sign in a plain text stays as it is.
    static QString lookUp(const LanguageManager& manager, const QString& key,
                          const QVariantList& arguments = {});

    // Wrapped, it is never wider than its maximum width: offered more, it
    // still needs the height of its text wrapped there.
    int heightForWidth(int width) const override;

private:
    void refresh();

    QString key_;
    QVariantList arguments_;
    LanguageManager& manager_;
};

// Keeps a button's title in the current language (plain text: an "&" in
// the translation shows as written).
void bindLocalizedTitle(QAbstractButton* button, const QString& key,
                        LanguageManager& languageManager = LanguageManager::shared());

// A view that sizes itself to its texts measures them again after every
// language switch, once the live texts hold their new words: every layout
// under it forgets the sizes it kept, then remeasure runs (without one, a
// shown window fits itself to its content again).
void remeasureOnLanguageChange(QWidget* view, std::function<void()> remeasure = {},
                               LanguageManager& languageManager = LanguageManager::shared());

} // namespace mosaro
