#pragma once

// The launcher's own tooltips: a small glass bubble in a frameless tool
// window that never takes the focus or a click. It shows 0.4 s after the
// pointer enters a control, 8 points below it (above it near the bottom of
// the screen), inside the screen's available area. One panel for the whole
// process, so at most one tooltip shows. Any mouse press in the application
// hides it (the click goes on as usual). Delays run on the dispatch clock.

#include "platform/Dispatch.h"
#include "settings/ReactiveTooltip.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QtWidgets/QWidget>

namespace mosaro {

// The bubble: the text in 12 points, padded 10 × 7, on glass with corners of 8.
class CustomTooltipBubble : public QWidget {
    Q_OBJECT
public:
    explicit CustomTooltipBubble(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

class CustomTooltipManager : public QObject, public ReactiveTooltip::HoverTooltips {
    Q_OBJECT
public:
    static constexpr Seconds hoverDelay = 0.4;
    static constexpr double gap = 8;
    static constexpr double screenMargin = 8;
    static constexpr int fadeInMilliseconds = 120;

    enum class State { idle, pending, showing };

    CustomTooltipManager();
    ~CustomTooltipManager() override;

    static CustomTooltipManager& shared();
    // Makes the shared manager the tooltips of every ReactiveTooltip.
    static void install();

    void show(const QString& text, QWidget* anchor);
    void hide();
    void presentPanel(const QString& text, QWidget* anchor);

    State state() const;
    QWidget* activeAnchor() const { return activeAnchor_; }
    // Created on the first presentation.
    QWidget* panel() const { return panel_; }
    CustomTooltipBubble* bubble() const { return bubble_; }

    // Where the bubble goes, in global coordinates with y growing downward:
    // centred below the anchor, above it when below leaves less than the
    // margin, then held inside the visible frame (the far edge wins when the
    // bubble does not fit).
    static QPointF placement(const QRectF& anchor, const QSizeF& bubble, const QRectF& visibleFrame);

    // ReactiveTooltip::HoverTooltips
    void entered(QWidget* anchor, const QString& text) override;
    void left(QWidget* anchor) override;
    void updated(QWidget* anchor, const QString& text, bool isEnabled, bool mouseIsInside) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makePanel();

    QPointer<QWidget> activeAnchor_;
    WorkItemPtr pendingShow_;
    QPointer<QWidget> panel_;
    CustomTooltipBubble* bubble_ = nullptr;
};

} // namespace mosaro
