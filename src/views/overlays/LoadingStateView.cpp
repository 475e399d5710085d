/*
 * Builds a centred column of a spinner and, for the two phases textKey knows, a line of text, then
 * paints a dark veil behind it. Everything is decided in the constructor; later only painting
 * happens.
 */
#include "views/overlays/LoadingStateView.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/overlays/CircularProgressIndicator.h"

#include <QPainter>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {
// A null state object is treated as initing, a phase for which textKey gives no line.
LoadingStateView::LoadingStateView(MosaroState* database, QWidget* parent)
    : LoadingStateView(database ? database->state() : MosaroState::State::initing, parent) {}

LoadingStateView::LoadingStateView(MosaroState::State state, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loading_state_view"));
    auto* stack = new QVBoxLayout(this);
    stack->addStretch(1);
    // The platform's 20-point indicator, scaled by 1.5.
    indicator_ = new CircularProgressIndicator(30, Qt::white, this);
    indicator_->setObjectName(QStringLiteral("loading_indicator"));
    stack->addWidget(indicator_, 0, Qt::AlignHCenter);
    const QString key = textKey(state);
    // Without a key neither the gap nor the label is made, and text_ stays null.
    if (!key.isEmpty()) {
        stack->addSpacing(10);
        text_ = new ReactiveLocalizedText(key, {}, this);
        text_->setObjectName(QStringLiteral("loading_text"));
        QPalette pal = text_->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        text_->setPalette(pal);
        stack->addWidget(text_, 0, Qt::AlignHCenter);
    }
    // Matches the stretch at the top, so spare height is split equally and the group stays in the
    // middle.
    stack->addStretch(1);
}

QString LoadingStateView::textKey(MosaroState::State state) {
    switch (state) {
    case MosaroState::State::creatingDatabase:
        return QStringLiteral("creating_database");
    case MosaroState::State::loadingApps:
        return QStringLiteral("loading_apps");
    default:
        return {};
    }
}

void LoadingStateView::paintEvent(QPaintEvent*) {
    // Dark enough for the white line over any background.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 140));
}

} // namespace mosaro
