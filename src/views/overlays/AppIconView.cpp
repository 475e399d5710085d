#include "views/overlays/AppIconView.h"

#include "model/MosaroAppNode.h"
#include "platform/Dispatch.h"
#include "settings/TypeScale.h"
#include "settings/Utils.h"
#include "views/overlays/SymbolImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUuid>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mosaro {
namespace {

const QColor systemBlue(0, 122, 255);

// The selection badge: a blue filled check on a white disc.
class CheckBadge : public QWidget {
public:
    explicit CheckBadge(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QPixmap check = symbolImage(QStringLiteral("checkmark.circle.fill"), 16, systemBlue);
        check_ = check;
        setFixedSize(check.deviceIndependentSize().toSize());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(rect()));
        p.drawPixmap(0, 0, check_);
    }

private:
    QPixmap check_;
};

} // namespace

AppIconView::AppIconView(OsxApp app, bool isSelected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), app_(std::move(app)), isSelected_(isSelected), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("app_icon_view"));
    setCursor(Qt::PointingHandCursor);

    auto* iconArea = new QWidget(this);
    iconArea->setFixedSize(iconSide, iconSide);
    icon_ = new QLabel(iconArea);
    icon_->setObjectName(QStringLiteral("app_icon_image"));
    icon_->setGeometry(0, 0, iconSide, iconSide);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setPixmap(symbolImage(QStringLiteral("app"), 30, palette().color(QPalette::PlaceholderText)));
    badge_ = new CheckBadge(iconArea);
    badge_->setObjectName(QStringLiteral("app_icon_badge"));
    badge_->move(iconSide - badge_->width(), 0);
    badge_->setVisible(isSelected_);

    title_ = new QLabel(app_.title, this);
    title_->setObjectName(QStringLiteral("app_icon_title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title_->setFont(TypeScale::font(TypeScale::Style::caption, QFont::Normal, title_->font()));
    // As wide as the title on one line, up to titleWidth; only a longer one
    // wraps (left to itself a wrapping label wraps a short text too).
    // Rounded up, and a pixel more: the label lays its text out in fractions.
    const int oneLine = int(std::ceil(QFontMetricsF(title_->font()).horizontalAdvance(app_.title))) + 1;
    title_->setFixedWidth(std::min(oneLine, int(titleWidth)));
    // At most two lines, as tall as the label lays them out (a line is
    // taller than the font's line spacing).
    title_->setMaximumHeight(
        title_->fontMetrics()
            .boundingRect(QRect(0, 0, titleWidth, 1000), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("X\nX"))
            .height());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(8);
    stack->addWidget(iconArea, 0, Qt::AlignHCenter);
    stack->addWidget(title_, 0, Qt::AlignHCenter);
}

void AppIconView::setSelected(bool selected) {
    isSelected_ = selected;
    badge_->setVisible(selected);
}

void AppIconView::loadIcon() {
    if (iconRequested_) {
        return;
    }
    iconRequested_ = true;
    // A transient item, never put into a tree; no database, so no custom icons.
    auto node = std::make_shared<MosaroAppNode>(0, app_.title,
                                                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    node->bundleId = app_.bundleId;
    node->customPath = app_.customPath;
    node->addedAt = currentTime();
    GlobalQueue::async(
        [guard = QPointer<AppIconView>(this), node] {
            const QImage image = Utils::iconForApp(*node, nullptr);
            if (image.isNull()) {
                return;
            }
            MainQueue::async([guard, image] {
                if (guard) {
                    guard->setAppIcon(image);
                }
            });
        },
        QualityOfService::UserInitiated);
}

void AppIconView::setAppIcon(const QImage& image) {
    appIcon_ = image;
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(QSize(iconSide, iconSide) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    icon_->setPixmap(pixmap);
}

void AppIconView::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void AppIconView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
        onTap_();
    }
}

} // namespace mosaro
