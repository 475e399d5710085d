#pragma once

// The grid window's keyboard: every key press that reaches the application
// is sorted into Return, Escape, arrows, Command combinations and typed
// characters and handed to the callback the root view installs. The result
// decides whether the key is swallowed or goes on to the focused widget, so
// typing in the search field keeps working while the grid still follows
// Return, Escape and the arrows. Keys aimed at an alert or a panel (a dialog
// window) are left to it. Keys are the Mac's key positions; Command is the
// Control key here.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;
class QWindow;

namespace mosaro {

class KeyEventMonitor : public QObject {
    Q_OBJECT
public:
    enum class ArrowDirection { up, down, left, right };

    struct CommandKeyCombo {
        enum class Kind { number, e, g, r, o, s, backspace, plus, leftArrow, rightArrow, shiftA, unknown };
        Kind kind = Kind::unknown;
        int number = 0; // 1 to 9 for Kind::number
        friend bool operator==(const CommandKeyCombo&, const CommandKeyCombo&) = default;
    };

    // A key press as the monitor reads it.
    struct KeyEvent {
        quint32 keyCode = 0;
        quint64 modifierFlags = 0; // KeyCodes::EventFlags
        QString characters;
    };

    explicit KeyEventMonitor(QObject* parent = nullptr);
    ~KeyEventMonitor() override;

    static KeyEventMonitor& shared();

    std::function<void()> onEscapeKey;
    std::function<void()> onReturnKey;
    std::function<void(ArrowDirection)> onArrowKey;
    std::function<bool(CommandKeyCombo)> onCommandKey;
    std::function<bool(const QString&)> onTypedCharacter;

    bool isMonitoring() const { return isMonitoring_; }
    virtual void startMonitoring();
    virtual void stopMonitoring();
    // True when the key was consumed.
    virtual bool handleKeyEvent(const KeyEvent& event);
    // The Command branch.
    bool commandKeyCombo(quint32 keyCode, quint64 modifierFlags);

    // The Command table alone; nothing for a key that is not in it.
    static std::optional<CommandKeyCombo> comboFor(quint32 keyCode, quint64 modifierFlags);
    // Whether one typed character is handed to onTypedCharacter.
    static bool isTypedCharacter(const QString& characters);
    // A Qt key press in the monitor's terms; nothing for keys without a
    // Mac key code.
    static std::optional<KeyEvent> keyEventFrom(const QKeyEvent& event);
    // A popup's Escape catcher, by its class: ours or one named after the
    // platform's "PopupKeyView".
    static bool isPopupKeyCatcher(const QWidget* widget);
    // Whether the window is an alert's or a panel's (a dialog), whose keys
    // the monitor leaves alone.
    static bool isDialogWindow(const QWindow* window);

protected:
    // A text field or text view of the active window has the focus.
    virtual bool hasTextFocus() const;
    // The focus is on a popup's Escape catcher (a "PopupKeyView") or
    // elsewhere inside that popup.
    virtual bool popupHasFocus() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isMonitoring_ = false;
};

} // namespace mosaro
