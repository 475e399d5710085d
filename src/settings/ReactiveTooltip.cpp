/*
 * Attaches a translated tooltip to a widget by filtering the widget's events. Two ways of showing
 * it exist: if a HoverTooltips object is installed, pointer and text changes are forwarded to it
 * and Qt's own tooltip is suppressed; otherwise QToolTip is driven directly. The installed object
 * is read afresh on every event or change, so a switch needs no re-attaching. Language, key and
 * argument changes all go through refresh().
 */
#include "settings/ReactiveTooltip.h"

#include "settings/ReactiveLocalizedText.h"

#include <QCursor>
#include <QHelpEvent>
#include <QTextDocument>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

namespace mosaro {
namespace {

// Held without ownership: nothing here deletes it, so it must be set back to null before the
// object is destroyed.
ReactiveTooltip::HoverTooltips* installedHoverTooltips = nullptr;

} // namespace

void ReactiveTooltip::setHoverTooltips(HoverTooltips* tooltips) {
    installedHoverTooltips = tooltips;
}

ReactiveTooltip::HoverTooltips* ReactiveTooltip::hoverTooltips() {
    return installedHoverTooltips;
}

// The target is the new object's parent and deletes it, so the returned pointer is valid no longer
// than the widget.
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
    if (HoverTooltips* hover = hoverTooltips()) {
        hover->updated(target_, text(), isEnabled_, mouseIsInside_);
        return;
    }
    // QToolTip is shared by the whole application, so the visible tip is hidden only when the
    // pointer is over this target.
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
    // Set before either way of showing and whatever isEnabled_ says, so that assistive tools have
    // the text even with the tooltip disabled.
    target_->setAccessibleDescription(current);
    if (HoverTooltips* hover = hoverTooltips()) {
        hover->updated(target_, current, isEnabled_, mouseIsInside_);
        return;
    }
    // A tooltip on screen follows the switch too.
    if (isEnabled_ && QToolTip::isVisible() && target_->underMouse()) {
        QToolTip::showText(QCursor::pos(), Qt::convertFromPlainText(current), target_);
    }
}

bool ReactiveTooltip::eventFilter(QObject* watched, QEvent* event) {
    if (HoverTooltips* hover = hoverTooltips(); hover && watched == target_) {
        switch (event->type()) {
        case QEvent::Enter:
            // Recorded even while disabled, so that a later setEnabled(true) can tell the hover
            // tooltips that the pointer is already inside.
            mouseIsInside_ = true;
            if (isEnabled_) {
                hover->entered(target_, text());
            }
            break;
        case QEvent::Leave:
            mouseIsInside_ = false;
            hover->left(target_);
            break;
        case QEvent::Hide:
        case QEvent::ParentChange:
            // A widget hidden or moved to another parent under a resting pointer may get no Leave
            // first, so these events end the tooltip too.
            hover->left(target_);
            break;
        case QEvent::ToolTip:
            return true; // the hover tooltips show it
        default:
            break;
        }
        // The other events are only observed; the widget still receives its Enter and Leave.
        return QObject::eventFilter(watched, event);
    }
    if (watched == target_ && event->type() == QEvent::ToolTip) {
        if (isEnabled_) {
            // Escaped, so that markup in a translation shows as written.
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text()), target_);
        }
        // Consumed even when disabled: passed on, the event could bring up the widget's own
        // tooltip or travel to a parent and show that one.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mosaro
