/*
 * Keeps visible texts in step with the language manager. Labels and buttons store a key and look
 * it up again in a direct handler of currentLanguageChanged. Views that depend on the size of
 * those texts are measured in a queued handler, which therefore runs after the direct ones.
 */
#include "settings/ReactiveLocalizedText.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLayout>

#include <algorithm>

namespace mosaro {

ReactiveLocalizedText::ReactiveLocalizedText(const QString& key, const QVariantList& arguments,
                                             QWidget* parent, LanguageManager& languageManager)
    : QLabel(parent), key_(key), arguments_(arguments), manager_(languageManager) {
    // QLabel would otherwise guess the format and could render markup found in a translation or an
    // argument.
    setTextFormat(Qt::PlainText);
    connect(&manager_, &LanguageManager::currentLanguageChanged, this, &ReactiveLocalizedText::refresh);
    refresh();
}

void ReactiveLocalizedText::setKey(const QString& key) {
    key_ = key;
    refresh();
}

void ReactiveLocalizedText::setArguments(const QVariantList& arguments) {
    arguments_ = arguments;
    refresh();
}

QString ReactiveLocalizedText::lookUp(const LanguageManager& manager, const QString& key,
                                      const QVariantList& arguments) {
    const QString text = manager.localizedString(key);
    return arguments.isEmpty() ? text : formatLocalized(text, arguments);
}

// With a maximum width of 300, an offer of 500 is answered with the height for 300.
int ReactiveLocalizedText::heightForWidth(int width) const {
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

void ReactiveLocalizedText::refresh() {
    setText(lookUp(manager_, key_, arguments_));
}

// The button is the connection's context, so the captured pointer is not used after the button is
// destroyed. The manager is captured by reference.
void bindLocalizedTitle(QAbstractButton* button, const QString& key, LanguageManager& languageManager) {
    auto apply = [button, key, &languageManager] {
        const QString title = languageManager.localizedString(key);
        QString escaped = title;
        // A single "&" would mark a shortcut letter: "Save & Quit" is set as "Save && Quit". The
        // accessible name takes the unescaped title.
        button->setText(escaped.replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setAccessibleName(title);
    };
    QObject::connect(&languageManager, &LanguageManager::currentLanguageChanged, button, apply);
    apply();
}

void remeasureOnLanguageChange(QWidget* view, std::function<void()> remeasure,
                               LanguageManager& languageManager) {
    // Queued: the live texts change in their own handlers of the same signal.
    QObject::connect(
        &languageManager, &LanguageManager::currentLanguageChanged, view,
        [view, remeasure = std::move(remeasure)] {
            // A hidden window's labels do not tell its layouts of their new
            // texts: each layout and each widget's kept size hint goes.
            QList<QWidget*> widgets = view->findChildren<QWidget*>();
            // findChildren() leaves out the view itself, whose own layout must be invalidated too.
            widgets.prepend(view);
            for (QWidget* widget : widgets) {
                if (QLayout* layout = widget->layout()) {
                    layout->invalidate();
                }
                widget->updateGeometry();
            }
            if (remeasure) {
                remeasure();
            } else if (view->isWindow() && view->isVisible()) {
                // Only a shown top-level window is resized here; an embedded view is left to its
                // parent's layout.
                view->adjustSize();
            }
        },
        Qt::QueuedConnection);
}

} // namespace mosaro
