#pragma once

// A single-line text field whose placeholder is a localisation key, looked
// up again at every language change (never formatted). Command-A and
// Command-V, with any other modifiers, select all or paste in the focused
// text field on the next turn of the main queue.

#include "settings/LanguageManager.h"

#include <QtWidgets/QLineEdit>

namespace mosaro {

class ReactiveTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit ReactiveTextField(const QString& placeholderKey, QWidget* parent = nullptr,
                               LanguageManager& languageManager = LanguageManager::shared());

    const QString& placeholderKey() const { return placeholderKey_; }
    void setPlaceholderKey(const QString& key);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Command { none, selectAll, paste };
    static Command commandOf(const QKeyEvent& event);
    void refresh();

    QString placeholderKey_;
    LanguageManager& manager_;
};

} // namespace mosaro
