#include "views/overlays/ToastView.h"

#include "views/overlays/SymbolImage.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace mosaro {
namespace {

constexpr int columnSpacing = 8;
constexpr int sidePadding = 16;
constexpr int topPadding = 20;

QFont mediumFont(int pointSize) {
    QFont font;
    font.setPointSize(pointSize);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

QString toastSymbolName(ToastType type) {
    switch (type) {
    case ToastType::success:
        return QStringLiteral("checkmark.circle.fill");
    case ToastType::error:
        return QStringLiteral("xmark.circle.fill");
    case ToastType::info:
        return QStringLiteral("info.circle.fill");
    case ToastType::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    return {};
}

QColor toastColor(ToastType type) {
    switch (type) {
    case ToastType::success:
        return QColor(52, 199, 89);
    case ToastType::error:
        return QColor(255, 59, 48);
    case ToastType::info:
        return QColor(0, 122, 255);
    case ToastType::warning:
        return QColor(255, 149, 0);
    }
    return {};
}

ToastView::ToastView(const Toast& toast, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), toast_(toast), onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("toast_view"));
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("toast_icon"));
    icon->setPixmap(symbolImage(toastSymbolName(toast.type), 16, toastColor(toast.type)));

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("toast_message"));
    message_->setTextFormat(Qt::PlainText);
    message_->setText(toast.message);
    message_->setFont(mediumFont(14));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Two lines at most; the rest is cut.
    message_->setMaximumHeight(QFontMetrics(message_->font()).lineSpacing() * 2);

    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("toast_close"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setIcon(
        QIcon(symbolImage(QStringLiteral("xmark"), 12, palette().color(QPalette::PlaceholderText))));
    connect(close_, &QToolButton::clicked, this, [this] {
        if (onDismiss_) {
            onDismiss_();
        }
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addStretch(1);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(message_, 0, Qt::AlignVCenter);
    row->addWidget(close_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setMaximumWidth(maximumWidth);
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -5);
    // Soft shadow 4 points down.
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 4), 10, 10);
    p.fillPath(shadow, QColor(0, 0, 0, 38));
    QPainterPath path;
    path.addRoundedRect(card, 10, 10);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.92);
    p.fillPath(path, fill);
    QColor border = toastColor(toast_.type);
    border.setAlphaF(0.3);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

ToastContainerView::ToastContainerView(ToastManager* manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
    setObjectName(QStringLiteral("toast_container"));
    if (parent) {
        parent->installEventFilter(this);
    }
    connect(manager_, &ToastManager::toastsChanged, this, &ToastContainerView::rebuild);
    rebuild();
}

QList<ToastView*> ToastContainerView::rows() const {
    return rows_;
}

void ToastContainerView::rebuild() {
    // Rows keep their widget while their toast stays; a toast listed twice
    // gets a row per listing.
    QList<ToastView*> old = rows_;
    rows_.clear();
    for (const Toast& toast : manager_->toasts()) {
        auto it =
            std::find_if(old.begin(), old.end(), [&](ToastView* v) { return v->toast().id == toast.id; });
        if (it != old.end()) {
            rows_ << *it;
            old.erase(it);
            continue;
        }
        auto* row = new ToastView(
            toast, [m = manager_, toast] { m->dismiss(toast); }, this);
        row->show();
        rows_ << row;
    }
    qDeleteAll(old);
    place();
}

void ToastContainerView::place() {
    if (!parentWidget()) {
        return;
    }
    const int width = parentWidget()->width();
    const int rowWidth = qMax(0, qMin(ToastView::maximumWidth, width - 2 * sidePadding));
    int y = topPadding;
    QRegion mask;
    for (ToastView* row : rows_) {
        const int h =
            row->heightForWidth(rowWidth) > 0 ? row->heightForWidth(rowWidth) : row->sizeHint().height();
        const QRect r((width - rowWidth) / 2, y, rowWidth, h);
        row->setGeometry(r);
        mask += r;
        y += h + columnSpacing;
    }
    setGeometry(0, 0, width, y);
    setVisible(!rows_.isEmpty());
    if (!rows_.isEmpty()) {
        // Clicks between and beside the rows reach the window below.
        setMask(mask);
        raise();
    }
}

bool ToastContainerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mosaro
