#pragma once

// The two buttons at the start of the edit-mode toolbar: the AI command
// panel and the popup that adds applications missing from the grid. Each
// only raises its flag in the grid screen; both are disabled (drawn at 0.5)
// until the grid is ready. A button whose flag nobody owns stays disabled.

#include "model/MosaroState.h"

#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>

namespace mosaro {

class ToolbarIconButton;

class RightToolbarButtonsView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QPointer<MosaroState> database;
        std::function<void(bool)> setShowMissingAppsPopup;
        std::function<void(bool)> setShowAICommandPanel;
    };

    explicit RightToolbarButtonsView(Inputs inputs, QWidget* parent = nullptr);

    ToolbarIconButton* aiButton() const { return ai_; }
    ToolbarIconButton* addMissingButton() const { return add_; }

private:
    void updateEnabled();

    Inputs inputs_;
    ToolbarIconButton* ai_;
    ToolbarIconButton* add_;
};

} // namespace mosaro
