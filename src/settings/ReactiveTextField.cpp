/*
 * A line edit that looks up its placeholder by key and handles select-all and paste itself.
 * event() claims the two key combinations before shortcuts see them, so they arrive in
 * keyPressEvent(), which queues the action on the main queue. The action is applied to the widget
 * focused at that later moment, which need not be this field.
 */
#include "settings/ReactiveTextField.h"

#include "platform/Dispatch.h"

#include <QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

namespace mosaro {

ReactiveTextField::ReactiveTextField(const QString& placeholderKey, QWidget* parent,
                                     LanguageManager& languageManager)
    : QLineEdit(parent), placeholderKey_(placeholderKey), manager_(languageManager) {
    connect(&manager_, &LanguageManager::currentLanguageChanged, this, &ReactiveTextField::refresh);
    refresh();
}

void ReactiveTextField::setPlaceholderKey(const QString& key) {
    placeholderKey_ = key;
    refresh();
}

void ReactiveTextField::refresh() {
    setPlaceholderText(manager_.localizedString(placeholderKey_));
}

ReactiveTextField::Command ReactiveTextField::commandOf(const QKeyEvent& event) {
    // Qt reports the Command key as ControlModifier on macOS. Testing only this bit lets Shift or
    // Option be held as well.
    if (!(event.modifiers() & Qt::ControlModifier)) {
        return Command::none;
    }
    switch (event.key()) {
    case Qt::Key_A:
        return Command::selectAll;
    case Qt::Key_V:
        return Command::paste;
    default:
        return Command::none;
    }
}

bool ReactiveTextField::event(QEvent* event) {
    // Ours before any window shortcut.
    if (event->type() == QEvent::ShortcutOverride &&
        commandOf(*static_cast<QKeyEvent*>(event)) != Command::none) {
        // Accepting the override makes Qt deliver the combination as an ordinary key press instead
        // of triggering a matching shortcut.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void ReactiveTextField::keyPressEvent(QKeyEvent* event) {
    const Command command = commandOf(*event);
    if (command == Command::none) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The base class is not called for these keys, so a paste does not happen twice.
    event->accept();
    // Sent to whatever text field has the focus once this key is done with.
    MainQueue::async([command] {
        // The closure captures the command but not this, so the field may be gone by now.
        if (!QApplication::activeWindow()) {
            return;
        }
        QWidget* focus = QApplication::focusWidget();
        const bool selectAll = command == Command::selectAll;
        // The three editor classes share no base with selectAll() and paste(), so each is tried in
        // turn. A null or different focus widget matches none and nothing happens.
        if (auto* line = qobject_cast<QLineEdit*>(focus)) {
            selectAll ? line->selectAll() : line->paste();
        } else if (auto* text = qobject_cast<QTextEdit*>(focus)) {
            selectAll ? text->selectAll() : text->paste();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
            selectAll ? plain->selectAll() : plain->paste();
        }
    });
}

} // namespace mosaro
