#pragma once

// The colour well of the preferences: a swatch that opens the
// application-wide colour panel (with opacity) on the owner's colour, and a
// watcher that, while the well is shown, moves that panel next to the
// pointer each time it goes from hidden to visible. Every well reacts to
// every opening of the shared panel; the panel edits the well that opened
// it last.

#include <QColor>
#include <QRect>
#include <QTimer>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <optional>

class QColorDialog;

namespace mosaro {

class PositionedColorPicker : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int checkInterval = 100; // ms
    static constexpr int pointerGap = 20;

    // The owner's colour, read and written through two functions.
    PositionedColorPicker(std::function<QColor()> get, std::function<void(const QColor&)> set,
                          QWidget* parent = nullptr);
    ~PositionedColorPicker() override;

    // The one colour panel of the application, made on first use.
    static QColorDialog& sharedColorPanel();

    QColor color() const { return get_(); }
    // Reads the owner's colour again (a binding the owner changed).
    void refresh() { update(); }
    bool isWatching() const { return checkTimer_.isActive(); }
    bool lastPanelVisibility() const { return lastPanelVisibility_; }

    // One tick of the watcher.
    void checkPanelVisibility();
    // Moves the shared panel next to the pointer.
    void placeColorPanel();
    // Where the panel's top-left corner goes (y downwards): 20 points right
    // of and below the pointer, flipped to its left past the right edge of
    // the visible frame, then kept below its top and, last, above its bottom.
    static QPoint placedOrigin(const QSize& panelSize, const QPoint& pointer,
                               const std::optional<QRect>& visibleFrame);

    QSize sizeHint() const override { return {44, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void openPanel();

    std::function<QColor()> get_;
    std::function<void(const QColor&)> set_;
    QTimer checkTimer_;
    bool lastPanelVisibility_ = false;
};

} // namespace mosaro
