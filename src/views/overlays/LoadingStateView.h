#pragma once

// The progress screen while the layout database is made or the grid loads:
// a spinning indicator and one line naming the phase. It reads the phase
// once; its owner builds a new one whenever the phase changes.

#include "model/MosaroState.h"

#include <QtWidgets/QWidget>

class QLabel;

namespace mosaro {

class ReactiveLocalizedText;

class LoadingStateView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingStateView(MosaroState* database, QWidget* parent = nullptr);
    explicit LoadingStateView(MosaroState::State state, QWidget* parent = nullptr);

    // The key of the line for a phase; empty for phases without one.
    static QString textKey(MosaroState::State state);
    // Nothing when the phase has no line.
    ReactiveLocalizedText* text() const { return text_; }
    QWidget* indicator() const { return indicator_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* indicator_;
    ReactiveLocalizedText* text_ = nullptr;
};

} // namespace mosaro
