#pragma once

// The grid window's keyboard: every key press that reaches the application
// is sorted into Return, Escape, arrows, Command combinations and typed
// characters and handed to the callback the root view installs. The result
// decides whether the key is swallowed or goes on to the focused widget, so
// typing in the search field keeps working while the grid still follows
// Return, Escape and the arrows. Keys aimed at anything but the grid itself
// are left alone: another window of ours (an alert, a panel, a menu) and a
// popup shown over the grid (the preferences, a confirmation) answer their
// own keys. Keys are the Mac's key positions; Command is the Control key here.

#include <QObject>
#include <QPointer>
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
    // Asked first, for every key: a layer open over the grid (a popup, a
    // message, a title being edited, a tip) may take it. Nothing: the
    // grid's rules below sort it; true: the layer consumed it; false: it
    // goes on to the focused widget, which the layer holds.
    std::function<std::optional<bool>(const KeyEvent&)> onLayerKey;

    bool isMonitoring() const { return isMonitoring_; }
    // The view whose window is the grid's: keys aimed at any other window
    // are left alone. Without one, only alerts, panels and menus are.
    void setGridView(const QWidget* view) { gridView_ = view; }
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
    // Whether a key press sent to the window is the grid's to sort: not
    // while a menu or another popup window has the keyboard, never for a
    // dialog, and only for the grid view's window once one is set.
    bool sortsKeysOf(const QWindow* window) const;

protected:
    // A text field or text view of the active window has the focus.
    virtual bool hasTextFocus() const;
    // The focus is on a popup's Escape catcher (a "PopupKeyView") or
    // elsewhere inside that popup, or the active window shows a popup.
    virtual bool popupHasFocus() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isMonitoring_ = false;
    QPointer<const QWidget> gridView_;
};

} // namespace mosaro
