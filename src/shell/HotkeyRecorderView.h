#pragma once

// The field that records a hot key: it shows the current combination and,
// once clicked, takes the next key press that carries Shift, Control,
// Option or Command (or a function key on its own) as the new one. While
// recording it watches every key press of the application ahead of the
// other handlers and swallows the combinations it takes; Escape cancels and
// still goes on. When recording ends the keyboard focus goes back to an
// open popup's key catcher, else to the search field ("RestoreFocusToSearch").

#include "shell/HotkeyRecorderDelegate.h"

#include <QString>
#include <QtWidgets/QWidget>

class QKeyEvent;

namespace mosaro {

class HotkeyRecorderView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* recordingText = "Press keys...";
    static constexpr double restoreFocusDelay = 0.05;

    explicit HotkeyRecorderView(QWidget* parent = nullptr);
    ~HotkeyRecorderView() override;

    // Not owned; must outlive the view or be cleared first.
    HotkeyRecorderDelegate* delegate() const { return delegate_; }
    void setDelegate(HotkeyRecorderDelegate* delegate) { delegate_ = delegate; }

    const QString& hotkey() const { return hotkey_; }
    quint32 keyCode() const { return keyCode_; }
    quint32 modifiers() const { return modifiers_; }
    // Shows another combination (redraws).
    void setCombination(const QString& hotkey, quint32 keyCode, quint32 modifiers);

    bool isRecording() const { return isRecording_; }
    // The text drawn now.
    QString displayedText() const;

    virtual void startRecording();
    // A key press while recording: Escape cancels, a combination is taken,
    // anything else is ignored.
    virtual void handleKeyEvent(const QKeyEvent& event);
    virtual void acceptHotkey(quint32 keyCode, quint64 eventFlags);
    virtual void restoreFocus();
    virtual void stopRecording();

    // The first popup key catcher in a widget tree, a widget before its
    // children; nothing when there is none.
    static QWidget* findPopupKeyView(QWidget* root);
    static bool isPopupKeyView(const QWidget* widget);

    QSize sizeHint() const override { return {120, 28}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A hidden field stops recording, so it takes no keys unseen.
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the local monitor keeps a key press from everyone else.
    static bool swallows(const QKeyEvent& event);

    HotkeyRecorderDelegate* delegate_ = nullptr;
    QString hotkey_;
    quint32 keyCode_;
    quint32 modifiers_;
    bool isRecording_ = false;
    bool localMonitor_ = false;
};

} // namespace mosaro
