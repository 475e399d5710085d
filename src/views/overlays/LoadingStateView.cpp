#include "views/overlays/LoadingStateView.h"

#include "settings/ReactiveLocalizedText.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {
namespace {

// An indeterminate circular indicator: a white arc that keeps turning.
class SpinnerView : public QWidget {
public:
    explicit SpinnerView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("loading_indicator"));
        // The platform's 20-point indicator, scaled by 1.5.
        setFixedSize(30, 30);
        auto* spin = new QVariantAnimation(this);
        spin->setStartValue(0.0);
        spin->setEndValue(360.0);
        spin->setDuration(1000);
        spin->setLoopCount(-1);
        connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toDouble();
            update();
        });
        spin->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.drawArc(r, int(-angle_ * 16), 270 * 16);
    }

private:
    double angle_ = 0;
};

} // namespace

LoadingStateView::LoadingStateView(MosaroState* database, QWidget* parent)
    : LoadingStateView(database ? database->state() : MosaroState::State::initing, parent) {}

LoadingStateView::LoadingStateView(MosaroState::State state, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loading_state_view"));
    auto* stack = new QVBoxLayout(this);
    stack->addStretch(1);
    indicator_ = new SpinnerView(this);
    stack->addWidget(indicator_, 0, Qt::AlignHCenter);
    const QString key = textKey(state);
    if (!key.isEmpty()) {
        stack->addSpacing(10);
        text_ = new ReactiveLocalizedText(key, {}, this);
        text_->setObjectName(QStringLiteral("loading_text"));
        QPalette pal = text_->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        text_->setPalette(pal);
        stack->addWidget(text_, 0, Qt::AlignHCenter);
    }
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
