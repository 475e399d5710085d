/*
 * Wraps the recorder view for its owner and keeps a copy of the three values. They travel down
 * through setValues and come back through the coordinator, which is the view's delegate.
 */
#include "shell/HotkeyRecorder.h"

#include "shell/HotkeyRecorderView.h"

#include <QtWidgets/QHBoxLayout>

namespace mosaro {

HotkeyRecorder::HotkeyRecorder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hotkey_recorder"));
    view_ = new HotkeyRecorderView(this);
    view_->setDelegate(&coordinator_);
    hotkey_ = view_->hotkey();
    keyCode_ = view_->keyCode();
    modifiers_ = view_->modifiers();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);
}

HotkeyRecorder::~HotkeyRecorder() {
    // The coordinator goes before the view does.
    view_->setDelegate(nullptr);
}

// Emits no signal, so an owner may call it from its hotkeyRecorded slot without a loop.
void HotkeyRecorder::setValues(const QString& hotkey, quint32 keyCode, quint32 modifiers) {
    hotkey_ = hotkey;
    keyCode_ = keyCode;
    modifiers_ = modifiers;
    view_->setCombination(hotkey_, keyCode_, modifiers_);
}

// The fields are written before the signal, so slots that read the getters see the new
// combination.
void HotkeyRecorder::Coordinator::didRecordHotkey(const QString& hotkey, quint32 keyCode, quint32 modifiers) {
    parent.hotkey_ = hotkey;
    parent.keyCode_ = keyCode;
    parent.modifiers_ = modifiers;
    emit parent.hotkeyRecorded(hotkey, keyCode, modifiers);
}

} // namespace mosaro
