#pragma once

// The round button in the top trailing corner of the grid window that
// switches edit mode: a pencil while off, an orange check mark while on.
// It places itself in its parent's corner. The first time it is shown to a
// user, 0.8 s after the grid is ready, a popover tip explains edit mode;
// once that tip was shown and closed in any way, "HasSeenEditModeTip" keeps
// it from coming back.

#include "model/MosaroState.h"
#include "views/toolbar/ToolbarCircleBackgroundModifier.h"

#include <QPointer>

#include <QtWidgets/QAbstractButton>
#include <functional>

class QFrame;

namespace mosaro {

class EditModeTipView;
class ReactiveTooltip;

class EditModeButtonView : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr const char* hasSeenTipKey = "HasSeenEditModeTip";
    static constexpr int size = 44;
    static constexpr double tipDelay = 0.8;

    explicit EditModeButtonView(MosaroState* appState, QWidget* parent = nullptr);
    ~EditModeButtonView() override;

    // False while the root view hides the top controls (a group is open, or
    // they are auto-hidden): the button then shows only while its tip does.
    bool shouldShowToolbar() const { return shouldShowToolbar_; }
    void setShouldShowToolbar(bool show);

    void toggleEditMode();
    // Asked before the tip shows: whether nothing else is open over the grid.
    void setTipAllowed(std::function<bool()> allowed) { tipAllowed_ = std::move(allowed); }
    void scheduleTip();
    void presentTipIfAllowed();
    void dismissTip();

    bool showTip() const { return showTip_; }
    bool tipScheduled() const { return tipScheduled_; }
    bool tipWasPresented() const { return tipWasPresented_; }
    QFrame* tipPopover() const { return popover_; }
    EditModeTipView* tipView() const { return tip_; }
    ReactiveTooltip* tooltip() const { return tooltip_; }

    // What the button shows now.
    QString symbolName() const;
    QColor symbolColor() const;
    ToolbarCircleBackgroundModifier background() const;
    qreal drawnOpacity() const;
    int trailingPadding() const;
    int topPadding() const;
    // The orange for the window's appearance, or for a dark or light ground.
    static QColor accent();
    static QColor accent(bool dark);

    QSize sizeHint() const override { return {size, size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setShowTip(bool show);
    void tipVisibilityChanged();
    void refresh();
    void place();

    QPointer<MosaroState> appState_;
    bool shouldShowToolbar_ = true;
    bool showTip_ = false;
    bool tipScheduled_ = false;
    bool tipWasPresented_ = false;
    ReactiveTooltip* tooltip_;
    QFrame* popover_ = nullptr;
    std::function<bool()> tipAllowed_;
    QPointer<QWidget> gridWindow_; // watched while the tip is open
    EditModeTipView* tip_ = nullptr;
};

} // namespace mosaro
