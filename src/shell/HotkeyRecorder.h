#pragma once

// The hot-key recorder as its owners place it: it shows the owner's three
// values (display string, key code, Carbon modifier mask) in a
// HotkeyRecorderView and, when a combination is recorded, writes them in
// that order and then announces the change. The recorder itself stores
// nothing in the user defaults.

#include "shell/HotkeyRecorderDelegate.h"

#include <QString>
#include <QtWidgets/QWidget>

namespace mosaro {

class HotkeyRecorderView;

class HotkeyRecorder : public QWidget {
    Q_OBJECT
public:
    explicit HotkeyRecorder(QWidget* parent = nullptr);
    ~HotkeyRecorder() override;

    const QString& hotkey() const { return hotkey_; }
    quint32 keyCode() const { return keyCode_; }
    quint32 modifiers() const { return modifiers_; }
    // The owner's values, copied into the view.
    void setValues(const QString& hotkey, quint32 keyCode, quint32 modifiers);

    HotkeyRecorderView* view() const { return view_; }

signals:
    // After a recording has written the three values.
    void hotkeyRecorded(const QString& hotkey, quint32 keyCode, quint32 modifiers);

private:
    // Takes the view's recorded combinations into the recorder's values.
    class Coordinator : public HotkeyRecorderDelegate {
    public:
        explicit Coordinator(HotkeyRecorder& parent) : parent(parent) {}
        void didRecordHotkey(const QString& hotkey, quint32 keyCode, quint32 modifiers) override;
        HotkeyRecorder& parent;
    };

    QString hotkey_;
    quint32 keyCode_ = 0;
    quint32 modifiers_ = 0;
    Coordinator coordinator_{*this};
    HotkeyRecorderView* view_ = nullptr;
};

} // namespace mosaro
