/*
 * Lays out the application icon, a title and a wrapped subtitle in a column, centred vertically by
 * equal stretches above and below, and paints the icon itself. The constructor takes its pixmap
 * from appIcon, which is static and uses no widget state, so other code can call it without a
 * step. Both texts are built with the language manager handed to the constructor, which the step
 * does not keep.
 */
#include "views/preferences/OnboardingWelcomeStep.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/preferences/OnboardingStyle.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

using namespace OnboardingStyle;

OnboardingWelcomeStep::OnboardingWelcomeStep(QWidget* parent, LanguageManager& languageManager)
    : QWidget(parent) {
    setObjectName(QStringLiteral("onboarding_welcome_step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 0, 28, 0);
    column->setSpacing(24);
    column->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("app_icon"));
    icon->setFixedSize(96, 96);
    icon->setPixmap(appIcon(96));
    // The label takes ownership of the effect in setGraphicsEffect, so nothing here deletes it.
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    shadow->setColor(QColor(0, 0, 0, 77));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    icon->setGraphicsEffect(shadow);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    auto* title = OnboardingStyle::text(LocalizationKey("onboarding_welcome_title"), this, languageManager,
                                        TextStyle::title, primaryColor(this), QFont::Bold);
    title->setAlignment(Qt::AlignHCenter);
    texts->addWidget(title);
    auto* subtitle = OnboardingStyle::text(LocalizationKey("onboarding_welcome_subtitle"), this,
                                           languageManager, TextStyle::body, secondaryColor(this));
    subtitle->setAlignment(Qt::AlignHCenter);
    // A fixed width lets the wrapped text take the height it needs.
    subtitle->setFixedWidth(360);
    texts->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    column->addStretch(1);
}

QPixmap OnboardingWelcomeStep::appIcon(int edge, qreal devicePixelRatio) {
    // The buffer is sized in device pixels while the painter works in logical units: edge 96 at
    // ratio 2 gives 192 by 192 pixels, drawn with coordinates from 0 to 96.
    QPixmap pixmap(QSize(edge, edge) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, and the corners outside the clip are not painted later,
    // so they must be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, edge, edge);
    QPainterPath clip;
    // The corner radius grows with the edge: 20 at 96, 10 at 48.
    clip.addRoundedRect(box, 20.0 * edge / 96, 20.0 * edge / 96);
    p.setClipPath(clip);

    const QIcon windowIcon = QGuiApplication::windowIcon();
    if (!windowIcon.isNull()) {
        windowIcon.paint(&p, box.toRect());
        return pixmap;
    }
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor(94, 130, 255));
    gradient.setColorAt(1, QColor(160, 86, 230));
    p.fillRect(box, gradient);
    // A 3 by 3 grid of rounded tiles.
    const qreal margin = edge * 0.2, gap = edge * 0.06;
    // At edge 96 the margin is 19.2 and the gap 5.76, so a tile is (96 - 38.4 - 11.52) / 3 = 15.36
    // wide and the grid ends 19.2 before the far edge.
    const qreal tile = (edge - 2 * margin - 2 * gap) / 3;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            p.drawRoundedRect(QRectF(margin + col * (tile + gap), margin + row * (tile + gap), tile, tile),
                              tile * 0.25, tile * 0.25);
        }
    }
    return pixmap;
}

} // namespace mosaro
