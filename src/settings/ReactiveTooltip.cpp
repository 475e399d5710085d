#include "settings/ReactiveTooltip.h"

#include "settings/ReactiveLocalizedText.h"

#include <QCursor>
#include <QHelpEvent>
#include <QTextDocument>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

namespace mosaro {

ReactiveTooltip* ReactiveTooltip::attach(QWidget* target, const QString& key, bool isEnabled,
                                         const QVariantList& arguments, LanguageManager& languageManager) {
    return new ReactiveTooltip(target, key, isEnabled, arguments, languageManager);
}

ReactiveTooltip::ReactiveTooltip(QWidget* target, const QString& key, bool isEnabled,
                                 const QVariantList& arguments, LanguageManager& languageManager)
    : QObject(target), target_(target), key_(key), isEnabled_(isEnabled), arguments_(arguments),
      manager_(languageManager) {
    setObjectName(QStringLiteral("reactive_tooltip"));
    target_->installEventFilter(this);
    connect(&manager_, &LanguageManager::currentLanguageChanged, this, &ReactiveTooltip::refresh);
    refresh();
}

void ReactiveTooltip::setKey(const QString& key) {
    key_ = key;
    refresh();
}

void ReactiveTooltip::setEnabled(bool enabled) {
    isEnabled_ = enabled;
    if (!enabled && QToolTip::isVisible() && target_->underMouse()) {
        QToolTip::hideText();
    }
}

void ReactiveTooltip::setArguments(const QVariantList& arguments) {
    arguments_ = arguments;
    refresh();
}

QString ReactiveTooltip::text() const {
    return ReactiveLocalizedText::lookUp(manager_, key_, arguments_);
}

void ReactiveTooltip::refresh() {
    const QString current = text();
    target_->setAccessibleDescription(current);
    // A tooltip on screen follows the switch too.
    if (isEnabled_ && QToolTip::isVisible() && target_->underMouse()) {
        QToolTip::showText(QCursor::pos(), Qt::convertFromPlainText(current), target_);
    }
}

bool ReactiveTooltip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_ && event->type() == QEvent::ToolTip) {
        if (isEnabled_) {
            // Escaped, so that markup in a translation shows as written.
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text()), target_);
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mosaro
