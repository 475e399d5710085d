#include "shell/KeyEventMonitor.h"

#include "platform/KeyCodes.h"
#include "settings/MosaroLogger.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <QKeyEvent>
#include <QWindow>

#include <algorithm>

namespace mosaro {
namespace {

using Kind = KeyEventMonitor::CommandKeyCombo::Kind;

const QString& typedPunctuation() {
    static const QString characters = QStringLiteral("!@#$%^&*()-_=+[]{}|;:,.<>?");
    return characters;
}

} // namespace

KeyEventMonitor::KeyEventMonitor(QObject* parent) : QObject(parent) {}

KeyEventMonitor::~KeyEventMonitor() {
    stopMonitoring();
    onEscapeKey = nullptr;
    onReturnKey = nullptr;
    onArrowKey = nullptr;
    onCommandKey = nullptr;
    onTypedCharacter = nullptr;
    onLayerKey = nullptr;
}

KeyEventMonitor& KeyEventMonitor::shared() {
    static auto* instance = new KeyEventMonitor; // lives until exit
    return *instance;
}

void KeyEventMonitor::startMonitoring() {
    if (isMonitoring_ || !QCoreApplication::instance()) {
        return;
    }
    QCoreApplication::instance()->installEventFilter(this);
    isMonitoring_ = true;
    qCDebug(MosaroLogger::ui(), "KeyEventMonitor: Started monitoring");
}

void KeyEventMonitor::stopMonitoring() {
    if (!isMonitoring_) {
        return;
    }
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    isMonitoring_ = false;
    qCDebug(MosaroLogger::ui(), "KeyEventMonitor: Stopped monitoring");
}

bool KeyEventMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A key press passes the application's filters once for its window and
    // again for each widget it is forwarded to; the window's pass is the
    // first and the only one looked at.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType()) {
        return false;
    }
    if (!sortsKeysOf(static_cast<const QWindow*>(watched))) {
        return false;
    }
    const auto key = keyEventFrom(*static_cast<QKeyEvent*>(event));
    return key && handleKeyEvent(*key);
}

bool KeyEventMonitor::isDialogWindow(const QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            return qobject_cast<QDialog*>(widget) != nullptr;
        }
    }
    return false;
}

bool KeyEventMonitor::sortsKeysOf(const QWindow* window) const {
    // An open menu (the bubble's, the tray's) or completer has the keyboard,
    // whichever window the key was sent to first.
    if (QApplication::activePopupWidget() || window->type() == Qt::Popup) {
        return false;
    }
    // Alerts and panels answer their own keys (Return, Escape, Space).
    if (isDialogWindow(window)) {
        return false;
    }
    return !gridView_ || gridView_->window()->windowHandle() == window;
}

std::optional<KeyEventMonitor::KeyEvent> KeyEventMonitor::keyEventFrom(const QKeyEvent& event) {
    const auto code = KeyCodes::keyCodeForQtKey(event.key(), event.modifiers());
    if (!code) {
        return std::nullopt;
    }
    return KeyEvent{*code, KeyCodes::eventFlags(event.modifiers()), event.text()};
}

bool KeyEventMonitor::hasTextFocus() const {
    if (!QApplication::activeWindow()) {
        return false;
    }
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus->inherits("QLineEdit") || focus->inherits("QTextEdit") ||
                     focus->inherits("QPlainTextEdit") || focus->inherits("QAbstractSpinBox"));
}

bool KeyEventMonitor::popupHasFocus() const {
    const QWidget* window = QApplication::activeWindow();
    if (!window) {
        return false;
    }
    // A popup shown over the grid owns the window's keys wherever the focus
    // lies inside it (a click moves it off the popup's Escape catcher onto
    // a slider or a button): any shown catcher in the window counts.
    const auto widgets = window->findChildren<QWidget*>();
    return std::any_of(widgets.begin(), widgets.end(),
                       [](const QWidget* w) { return isPopupKeyCatcher(w) && w->isVisible(); });
}

bool KeyEventMonitor::isPopupKeyCatcher(const QWidget* widget) {
    return widget &&
           (widget->inherits("mosaro::PopupKeyInterceptor") ||
            QString::fromLatin1(widget->metaObject()->className()).contains(QLatin1String("PopupKeyView")));
}

bool KeyEventMonitor::isTypedCharacter(const QString& characters) {
    const QList<uint> codePoints = characters.toUcs4();
    if (codePoints.size() != 1) {
        return false;
    }
    const char32_t c = codePoints.front();
    return QChar::isLetter(c) || QChar::isNumber(c) || QChar::isSpace(c) ||
           (c < 0x80 && typedPunctuation().contains(QChar(c)));
}

bool KeyEventMonitor::handleKeyEvent(const KeyEvent& event) {
    // A popup over the grid (the preferences, a confirmation) answers its
    // own keys: Escape, Return, the arrows on a slider, typing.
    // The window's layer rule, when one is installed, alone says who has
    // the keys; without it a shown popup catcher keeps them.
    if (onLayerKey) {
        if (const std::optional<bool> taken = onLayerKey(event)) {
            return *taken;
        }
    } else if (popupHasFocus()) {
        return false;
    }
    if (event.modifierFlags & KeyCodes::EventFlags::command) {
        return commandKeyCombo(event.keyCode, event.modifierFlags);
    }
    switch (event.keyCode) {
    case KeyCodes::keyReturn:
        if (hasTextFocus()) {
            return false;
        }
        if (onReturnKey) {
            onReturnKey();
        }
        return true;
    case KeyCodes::keyEscape:
        if (hasTextFocus()) {
            return false;
        }
        if (onEscapeKey) {
            onEscapeKey();
        }
        return true;
    case KeyCodes::keyLeftArrow:
    case KeyCodes::keyRightArrow:
        if (hasTextFocus()) {
            return false;
        }
        if (onArrowKey) {
            onArrowKey(event.keyCode == KeyCodes::keyLeftArrow ? ArrowDirection::left
                                                               : ArrowDirection::right);
        }
        return true;
    case KeyCodes::keyDownArrow:
    case KeyCodes::keyUpArrow:
        // Also while typing a search, so the grid's selection follows.
        if (onArrowKey) {
            onArrowKey(event.keyCode == KeyCodes::keyDownArrow ? ArrowDirection::down : ArrowDirection::up);
        }
        return true;
    default:
        break;
    }
    if (!isTypedCharacter(event.characters)) {
        return false;
    }
    if (hasTextFocus()) {
        return false;
    }
    return onTypedCharacter ? onTypedCharacter(event.characters) : false;
}

std::optional<KeyEventMonitor::CommandKeyCombo> KeyEventMonitor::comboFor(quint32 keyCode,
                                                                          quint64 modifierFlags) {
    switch (keyCode) {
    case 18:
        return CommandKeyCombo{Kind::number, 1};
    case 19:
        return CommandKeyCombo{Kind::number, 2};
    case 20:
        return CommandKeyCombo{Kind::number, 3};
    case 21:
        return CommandKeyCombo{Kind::number, 4};
    case 23:
        return CommandKeyCombo{Kind::number, 5};
    case 22:
        return CommandKeyCombo{Kind::number, 6};
    case 26:
        return CommandKeyCombo{Kind::number, 7};
    case 28:
        return CommandKeyCombo{Kind::number, 8};
    case 25:
        return CommandKeyCombo{Kind::number, 9};
    case 14:
        return CommandKeyCombo{Kind::e};
    case 5:
        return CommandKeyCombo{Kind::g};
    case 15:
        return CommandKeyCombo{Kind::r};
    case 31:
        return CommandKeyCombo{Kind::o};
    case 1:
        return CommandKeyCombo{Kind::s};
    case KeyCodes::keyDelete:
    case KeyCodes::keyForwardDelete:
        return CommandKeyCombo{Kind::backspace};
    case 24:
    case 27:
        return CommandKeyCombo{Kind::plus};
    case KeyCodes::keyLeftArrow:
        return CommandKeyCombo{Kind::leftArrow};
    case KeyCodes::keyRightArrow:
        return CommandKeyCombo{Kind::rightArrow};
    case KeyCodes::keyA:
        if (modifierFlags & KeyCodes::EventFlags::shift) {
            return CommandKeyCombo{Kind::shiftA};
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool KeyEventMonitor::commandKeyCombo(quint32 keyCode, quint64 modifierFlags) {
    const auto combo = comboFor(keyCode, modifierFlags);
    if (!combo) {
        return false;
    }
    return onCommandKey ? onCommandKey(*combo) : false;
}

} // namespace mosaro
