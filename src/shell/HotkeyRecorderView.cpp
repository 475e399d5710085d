/*
 * A clickable field that records a hot key. A left click starts recording, which installs the view
 * as an event filter on the whole application. Key presses then run through eventFilter to
 * handleKeyEvent, which cancels, accepts or ignores them. Accepting stores the combination, tells
 * the delegate, ends recording and later gives the keyboard focus back. The flag isRecording_
 * steers both the key handling and the painting, while localMonitor_ records whether the filter is
 * installed.
 */
#include "shell/HotkeyRecorderView.h"

#include "platform/Dispatch.h"
#include "platform/KeyCodes.h"
#include "platform/NotificationCenter.h"
#include "settings/MosaroLogger.h"
#include "settings/TypeScale.h"
#include "shell/HotkeyManager.h"
#include "shell/HotkeyNotation.h"
#include "shell/KeyEventMonitor.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtWidgets/QApplication>

namespace mosaro {
namespace {

const QColor systemBlue(0, 122, 255);

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// Starts from the built-in default, not from the stored hot key, which the owner supplies through
// setCombination.
HotkeyRecorderView::HotkeyRecorderView(QWidget* parent)
    : QWidget(parent), hotkey_(HotkeyNotation::defaultDisplayString()),
      keyCode_(HotkeyManager::defaultKeyCode), modifiers_(HotkeyManager::defaultModifiers) {
    setObjectName(QStringLiteral("hotkey_recorder_view"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(TypeScale::font(13, QFont::Normal, font()));
}

HotkeyRecorderView::~HotkeyRecorderView() {
    // The application object may already be gone when the view is destroyed late in shutdown.
    if (localMonitor_ && qApp) {
        qApp->removeEventFilter(this);
    }
}

// Neither tells the delegate nor ends a recording. During one the prompt stays visible, and the
// new text appears once it is over.
void HotkeyRecorderView::setCombination(const QString& hotkey, quint32 keyCode, quint32 modifiers) {
    hotkey_ = hotkey;
    keyCode_ = keyCode;
    modifiers_ = modifiers;
    update();
}

QString HotkeyRecorderView::displayedText() const {
    return isRecording_ ? QString::fromLatin1(recordingText) : hotkey_;
}

void HotkeyRecorderView::startRecording() {
    if (isRecording_) {
        return;
    }
    isRecording_ = true;
    update();
    setFocus(Qt::OtherFocusReason);
    // The local monitor: installed last, so it sees key presses before the
    // application's other filters. Presses sent to other applications do not
    // reach this process here, so there is no global one.
    if (qApp && !localMonitor_) {
        qApp->installEventFilter(this);
        localMonitor_ = true;
    }
}

// A plain letter is ignored and recording goes on. F5 alone is accepted with modifiers 0, matching
// the exception for function keys in HotkeyManager::resolve.
void HotkeyRecorderView::handleKeyEvent(const QKeyEvent& event) {
    if (!isRecording_ || event.type() != QEvent::KeyPress) {
        return;
    }
    const auto key = KeyEventMonitor::keyEventFrom(event);
    if (!key) {
        return; // a modifier on its own, or a key without a position
    }
    // Tested before the modifiers, so Escape cancels even when Command is held. The earlier
    // combination stays.
    if (key->keyCode == KeyCodes::keyEscape) {
        qCDebug(MosaroLogger::hotkey(), "Escape pressed during recording - canceling");
        stopRecording();
        restoreFocus();
        return;
    }
    if (HotkeyNotation::holdsModifier(key->modifierFlags) || isFunctionKey(key->keyCode)) {
        acceptHotkey(key->keyCode, key->modifierFlags);
    }
}

// With Command and Shift held, key code 19 becomes "⇧⌘2" and 768. The delegate is called while
// isRecording_ is still true, after the three fields have been set.
void HotkeyRecorderView::acceptHotkey(quint32 keyCode, quint64 eventFlags) {
    keyCode_ = keyCode;
    modifiers_ = HotkeyNotation::carbonModifiers(eventFlags);
    hotkey_ = HotkeyNotation::hotkeyDisplayString(eventFlags, keyCode);
    if (delegate_) {
        delegate_->didRecordHotkey(hotkey_, keyCode_, modifiers_);
    }
    stopRecording();
    restoreFocus();
}

// Reached by accepting, cancelling and hiding. Calling it again is harmless, because the filter is
// removed only while localMonitor_ is set.
void HotkeyRecorderView::stopRecording() {
    isRecording_ = false;
    update();
    if (localMonitor_) {
        if (qApp) {
            qApp->removeEventFilter(this);
        }
        localMonitor_ = false;
    }
}

// The view or its window may be destroyed during the delay, so both are held by guarded pointers.
// If the view is gone its former window is searched, and if no key view is found a notification
// asks for the focus instead.
void HotkeyRecorderView::restoreFocus() {
    QPointer<QWidget> self(this);
    QPointer<QWidget> window(this->window());
    MainQueue::asyncAfter(restoreFocusDelay, [self, window] {
        QWidget* root = self ? self->window() : window.data();
        if (QWidget* popupKeyView = root ? findPopupKeyView(root) : nullptr) {
            popupKeyView->setFocus(Qt::OtherFocusReason);
            qCDebug(MosaroLogger::hotkey(), "Restored first responder to PopupKeyView");
            return;
        }
        NotificationCenter::defaultCenter().post(QStringLiteral("RestoreFocusToSearch"));
    });
}

bool HotkeyRecorderView::isPopupKeyView(const QWidget* widget) {
    return KeyEventMonitor::isPopupKeyCatcher(widget);
}

// Depth first, with the root tested before its children. Child widgets that are windows of their
// own, such as dialogs, are skipped so that the focus stays in this window. The root must not be
// null.
QWidget* HotkeyRecorderView::findPopupKeyView(QWidget* root) {
    if (isPopupKeyView(root)) {
        return root;
    }
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow()) {
            continue;
        }
        if (QWidget* found = findPopupKeyView(widget)) {
            return found;
        }
    }
    return nullptr;
}

// Escape and keys without a modifier are not held back and go on to their usual receiver.
bool HotkeyRecorderView::swallows(const QKeyEvent& event) {
    const auto key = KeyEventMonitor::keyEventFrom(event);
    return key && key->keyCode != KeyCodes::keyEscape && HotkeyNotation::holdsModifier(key->modifierFlags);
}

bool HotkeyRecorderView::eventFilter(QObject* watched, QEvent* event) {
    if (!isRecording_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // A combination being recorded must not fire a shortcut first.
        if (swallows(*static_cast<QKeyEvent*>(event))) {
            // Accepting the override makes Qt deliver the keys as an ordinary key press, which the
            // case below then records.
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        // A press passes once for the window and again for each widget it is
        // forwarded to; after the first pass recording has ended or the key
        // was one that is ignored, so the later passes change nothing.
        const auto& key = *static_cast<QKeyEvent*>(event);
        // Decided from the event alone, so the press that ends the recording is still kept from
        // the focused widget.
        const bool swallow = swallows(key);
        handleKeyEvent(key);
        if (swallow) {
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void HotkeyRecorderView::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        // The base class ignores mouse presses, so the event has to be accepted after that call or
        // it would go on to the parent.
        event->accept();
        startRecording();
    }
}

void HotkeyRecorderView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Without this the application-wide filter would go on catching keys for a field that cannot
    // be seen. The focus is left where it is.
    if (isRecording_) {
        stopRecording();
    }
}

void HotkeyRecorderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel keeps the 1-pixel border inside the widget: at a width of 100 the
    // line runs from 0.5 to 99.5 and covers 0 to 100.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);

    const QPalette& p = palette();
    const QColor fill = isRecording_ ? withAlpha(systemBlue, 0.2) : p.color(QPalette::Base);
    const QColor border = isRecording_ ? systemBlue : p.color(QPalette::Mid);
    const QColor text = isRecording_ ? systemBlue : p.color(QPalette::Text);

    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);

    // The text centred in the bounds.
    painter.setPen(text);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, displayedText());
}

} // namespace mosaro
