/*
 * Shows the manager's toasts as a column of cards at the top of the parent widget and animates
 * every change. When the list changes, rebuild() matches rows to toasts, place() gives them their
 * final geometry, and a single animation moves them there by a drawing offset and opacity held in
 * ToastTransition. Removed rows leave rows_ but live on in motions_ until finishTransition()
 * deletes them. Mask and geometry are updated along the way, so clicks outside the rows pass
 * through.
 */
#include "views/overlays/ToastView.h"
#include "settings/MosaroLogger.h"
#include "settings/TypeScale.h"

#include "views/overlays/AnimationCurves.h"
#include "views/overlays/SymbolImage.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

namespace mosaro {
namespace {

constexpr int columnSpacing = 8;
constexpr int sidePadding = 16;
constexpr int topPadding = 20;
constexpr double insertResponse = 0.5;
constexpr double removeResponse = 0.4;

QFont mediumFont(int points) {
    return TypeScale::font(points, QFont::Medium);
}

// The height of the first lines of text wrapped at width, as a label lays
// them out: each line as high as its own glyphs need (a fallback font, say
// for Japanese, makes taller lines than the font's own line spacing).
int linesHeight(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int height = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // The text may need fewer lines than allowed; the height then counts just those it has.
        if (!line.isValid()) {
            break;
        }
        // The width has to be set before the height is read, because it decides which glyphs fall
        // on the line.
        line.setLineWidth(width);
        // Rounded up line by line: two lines of 16.3 give 34, not 33.
        height += int(std::ceil(line.height()));
    }
    layout.endLayout();
    return height;
}

// The name with the middle of its stem left out for "…": about two thirds of
// kept characters from its start, the rest from the end of its stem, then
// its extension.
QString shortenedName(const QString& name, qsizetype kept) {
    // Only the last dot counts, so "a.tar.gz" has the extension ".gz". A dot in first place starts
    // no extension: ".profile" is all stem.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString stem = name.left(name.size() - extension.size());
    if (kept >= stem.size()) {
        return name;
    }
    // Two thirds, rounded up. Keeping 7 of "holiday-photo.png" gives a head of 5 and a tail of 2:
    // "holid…to.png". Keeping 0 leaves just "….png".
    qsizetype head = (2 * kept + 2) / 3;
    // A cut before a low surrogate would split a character in two, so the head gives up its half;
    // the tail check below does the same from the other side.
    if (head > 0 && head < stem.size() && stem[head].isLowSurrogate()) {
        --head;
    }
    qsizetype tail = kept - head;
    if (tail > 0 && stem[stem.size() - tail].isLowSurrogate()) {
        --tail;
    }
    return stem.left(head) + QChar(0x2026) + stem.right(tail) + extension;
}

} // namespace

// Draws a row moved up from its place and faded, for its transition.
class ToastTransition : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void set(double offset, double opacity) {
        offset_ = offset;
        opacity_ = opacity;
        // Has to follow the new offset, as boundingRectFor() reads it; otherwise the moved row
        // could be clipped to its old bounds.
        updateBoundingRect();
        update();
    }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override {
        // Covers both the row's own place and the place it is drawn at.
        return rect.united(rect.translated(0, offset_));
    }

    void draw(QPainter* painter) override {
        if (opacity_ <= 0) {
            return;
        }
        QPoint at;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
        painter->save();
        // Multiplied with the painter's own opacity, so that a fade already in force is kept.
        painter->setOpacity(painter->opacity() * opacity_);
        painter->translate(0, offset_);
        painter->drawPixmap(at, picture);
        painter->restore();
    }

private:
    double offset_ = 0;
    double opacity_ = 1;
};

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
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("toast_icon"));
    icon_->setPixmap(symbolImage(toastSymbolName(toast.type), 16, toastColor(toast.type)));

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("toast_message"));
    // A message may contain a file name; as plain text, angle brackets or ampersands in it are
    // shown and not read as markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setText(toast.message);
    message_->setFont(mediumFont(14));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);

    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("toast_close"));
    close_->setAutoRaise(true);
    // A click on the cross does not take the keyboard focus from the window below.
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
    // Equal stretches at both ends keep the icon, text and cross together in the middle of a row
    // wider than they need.
    row->addStretch(1);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(message_, 0, Qt::AlignVCenter);
    row->addWidget(close_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setMaximumWidth(maximumWidth);
    // Comes after the layout is filled, since it reads the margins, the spacing and the size
    // hints. place() fits the text again once the real width is known.
    fitMessage(maximumWidth);

    transition_ = new ToastTransition(this);
    // Switched off until the first transition; setGraphicsEffect() hands the effect to the widget.
    transition_->setEnabled(false);
    setGraphicsEffect(transition_);
}

// Chooses the text, width and height of the message for a row this wide. It starts from the full
// toast_.message each time, so a row that grows again gets its whole text back.
void ToastView::fitMessage(int rowWidth) {
    const QMargins margins = layout()->contentsMargins();
    // What the margins, icon, cross and two gaps leave. A row of 300 with an icon of 20 and a
    // cross of 28 has 300 - 32 - 20 - 28 - 24 = 196 for the text.
    const int room = rowWidth - margins.left() - margins.right() - icon_->sizeHint().width() -
                     close_->sizeHint().width() - 2 * layout()->spacing();
    const QFont font = message_->font();
    // Rounded up, and a pixel more: the label lays its text out in fractions.
    const auto widthFor = [&](const QString& text) {
        const int oneLine = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
        // The inner maximum keeps the upper bound from going negative in a very narrow row, which
        // std::clamp does not allow.
        return std::clamp(oneLine, 0, std::max(0, room));
    };
    const auto fits = [&](const QString& text) {
        const int width = widthFor(text);
        const QSize needed = QFontMetrics(font)
                                 .boundingRect(QRect(0, 0, width, 1 << 20),
                                               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text)
                                 .size();
        // The width fails when a single word is wider than the line, the height when word wrapping
        // needs more than the permitted lines.
        return needed.width() <= width && needed.height() <= linesHeight(text, font, width, maxMessageLines);
    };
    // A name too long for the lines loses the middle of its stem, as
    // little of it as needed; the message still says which file it is.
    QString text = toast_.message;
    // An empty name would be found at position 0, so it is ruled out first.
    const qsizetype at = toast_.name.isEmpty() ? -1 : text.indexOf(toast_.name);
    if (at >= 0 && !fits(text)) {
        const auto withName = [&](qsizetype kept) {
            return QString(toast_.message).replace(at, toast_.name.size(), shortenedName(toast_.name, kept));
        };
        // Binary search for the largest number of kept characters that fits. If even 0 does not
        // fit, low stays 0 and the check further down elides the text.
        qsizetype low = 0;
        qsizetype high = toast_.name.size();
        while (low < high) {
            // Rounded up so that the search ends: with low 3 and high 4, rounding down would test
            // 3 forever.
            const qsizetype mid = (low + high + 1) / 2;
            if (fits(withName(mid))) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        text = withName(low);
    }
    // Past its last line a text ends in "…" at the end of a line.
    if (!fits(text)) {
        text = MessageCard::elided(text, font, widthFor(text), maxMessageLines);
    }
    message_->setText(text);
    // The tooltip holds the full message, but only when the row shows less than that.
    message_->setToolTip(text == toast_.message ? QString() : toast_.message);
    // Set before the height limit below, which measures the lines at this width.
    message_->setFixedWidth(widthFor(text));
    // The row is as tall as its lines.
    message_->setMaximumHeight(linesHeight(text, font, message_->width(), maxMessageLines));
}

void ToastView::setTransition(double offset, double opacity) {
    offset_ = offset;
    // A curve that overshoots could carry the opacity past its ends; the offset may overshoot
    // freely.
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    transition_->set(offset_, opacity_);
    // At rest the row draws itself directly.
    transition_->setEnabled(offset_ != 0 || opacity_ < 1);
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves 5 points below the card for the shadow. In a row 50 high the card runs from 1 to 45
    // and the shadow from 5 to 49.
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
    : QWidget(parent), manager_(manager), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("toast_container"));
    if (parent) {
        // The container has to follow the parent's width, and a filter sees the resize without the
        // parent's help.
        parent->installEventFilter(this);
    }
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { step(value.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, &ToastContainerView::finishTransition);
    connect(manager_, &ToastManager::toastsChanged, this, &ToastContainerView::rebuild);
    // Picks up toasts listed before this view was connected.
    rebuild();
}

QList<ToastView*> ToastContainerView::rows() const {
    return rows_;
}

QList<ToastView*> ToastContainerView::leavingRows() const {
    QList<ToastView*> out;
    // Rows on their way out are no longer in rows_; their motions are what still holds them.
    for (const Motion& m : motions_) {
        if (m.leaving) {
            out << m.row;
        }
    }
    return out;
}

void ToastContainerView::rebuild() {
    // Rows keep their widget while their toast stays; a toast listed twice
    // gets a row per listing.
    QList<ToastView*> old = rows_;
    // The old tops are read before place() overwrites them; the transitions below start from
    // these.
    QHash<ToastView*, int> oldTops;
    for (ToastView* row : old) {
        oldTops.insert(row, row->geometry().top());
    }
    rows_.clear();
    QList<ToastView*> added;
    for (const Toast& toast : manager_->toasts()) {
        auto it =
            std::find_if(old.begin(), old.end(), [&](ToastView* v) { return v->toast().id == toast.id; });
        if (it != old.end()) {
            rows_ << *it;
            // Taken out of the candidates, so a second listing of the same id cannot claim the
            // same widget. What remains in old at the end has been removed.
            old.erase(it);
            continue;
        }
        auto* row = new ToastView(
            toast, [m = manager_, toast] { m->dismiss(toast); }, this);
        // A child created after its parent became visible stays hidden until it is shown.
        row->show();
        qCDebug(MosaroLogger::ui(), "Toast shown id=%s",
                qUtf8Printable(toast.id.toString(QUuid::WithoutBraces)));
        rows_ << row;
        added << row;
    }
    const QList<ToastView*> removed = old;
    for (const ToastView* row : removed) {
        qCDebug(MosaroLogger::ui(), "Toast removed id=%s",
                qUtf8Printable(row->toast().id.toString(QUuid::WithoutBraces)));
    }
    // With the same rows as before there is nothing to animate, and a transition already running
    // goes on.
    if (added.isEmpty() && removed.isEmpty()) {
        place();
        return;
    }
    // Rows get their final geometry first; the offsets below are measured from it.
    place();

    // Every row goes from where it is drawn now to its new place.
    std::vector<Motion> leaving;
    for (const Motion& m : motions_) {
        if (m.leaving) {
            leaving.push_back(m);
        }
    }
    motions_.clear();
    // The offset that puts a row just above the container's top edge. A row at 20 that is 50 high
    // has bottom() 69, so the offset is -70.
    auto above = [](const ToastView* row) { return -double(row->geometry().bottom() + 1); };
    for (ToastView* row : rows_) {
        if (added.contains(row)) {
            motions_.push_back({row, above(row), 0, 0, 1, false});
        } else {
            // Where the row is seen now, including a move still under way. An old top of 78 with
            // offset -10 is drawn at 68; if its new top is 20, it starts at offset 48 and does not
            // jump.
            const double drawnTop = oldTops.value(row) + row->transitionOffset();
            motions_.push_back(
                {row, drawnTop - row->geometry().top(), 0, row->transitionOpacity(), 1, false});
        }
    }
    // Rows already leaving keep their target but restart from their present state, because the
    // shared progress goes back to 0.
    for (Motion m : leaving) {
        m.fromOffset = m.row->transitionOffset();
        m.fromOpacity = m.row->transitionOpacity();
        motions_.push_back(m);
    }
    for (ToastView* row : removed) {
        // A row on its way out takes no more clicks, so its cross cannot be pressed again.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        motions_.push_back({row, row->transitionOffset(), above(row), row->transitionOpacity(), 0, true});
    }

    // One curve drives the whole change; a single added row is enough to choose the insert timing.
    const AnimationCurves::Spring spring =
        AnimationCurves::spring(added.isEmpty() ? removeResponse : insertResponse);
    {
        // Reset quietly: the old run's time would move the rows to a stale place.
        const QSignalBlocker quiet(animation_);
        animation_->stop();
        animation_->setCurrentTime(0);
        animation_->setEasingCurve(spring.curve);
        animation_->setDuration(spring.milliseconds);
    }
    // Puts the rows at their starting offsets at once, before they can be painted at their final
    // places.
    step(0);
    animation_->start();
}

void ToastContainerView::step(double progress) {
    for (const Motion& m : motions_) {
        // Linear between the two ends, as the easing is already in progress: from 48 to 0, a
        // progress of 0.25 gives 36.
        m.row->setTransition(m.fromOffset + (m.toOffset - m.fromOffset) * progress,
                             m.fromOpacity + (m.toOpacity - m.fromOpacity) * progress);
    }
    applyMask();
}

void ToastContainerView::finishTransition() {
    std::vector<Motion> done;
    // Emptied before any row is deleted, because place() and applyMask() walk motions_ and would
    // otherwise meet dead pointers.
    done.swap(motions_);
    for (const Motion& m : done) {
        if (m.leaving) {
            delete m.row;
        } else {
            m.row->setTransition(0, 1);
        }
    }
    place();
    qCDebug(MosaroLogger::ui(), "Toasts at rest count=%lld", static_cast<long long>(rows_.size()));
}

void ToastContainerView::place() {
    if (!parentWidget()) {
        return;
    }
    const int width = parentWidget()->width();
    // At least sidePadding stays free on both sides, and a parent narrower than that gives 0, not
    // a negative width.
    const int rowWidth = qMax(0, qMin(ToastView::maximumWidth, width - 2 * sidePadding));
    int y = topPadding;
    for (ToastView* row : rows_) {
        // The text must be fitted first, as it decides the height asked for next.
        row->fitMessage(rowWidth);
        // heightForWidth() is not positive when the layout has no height that depends on width;
        // the size hint then stands in.
        const int h =
            row->heightForWidth(rowWidth) > 0 ? row->heightForWidth(rowWidth) : row->sizeHint().height();
        row->setGeometry(QRect((width - rowWidth) / 2, y, rowWidth, h));
        y += h + columnSpacing;
    }
    // Rows on their way out keep their place until they are gone.
    int bottom = y;
    for (const Motion& m : motions_) {
        bottom = std::max(bottom, m.row->geometry().bottom() + 1);
    }
    setGeometry(0, 0, width, bottom);
    applyMask();
}

void ToastContainerView::applyMask() {
    // Clicks between and beside the rows reach the window below; a moving
    // row is drawn, and takes clicks, along the way it covers.
    QRegion mask;
    auto add = [&](const ToastView* row) {
        const QRect place = row->geometry();
        mask += place;
        if (row->transitionOffset() != 0) {
            // Rounded down, so that a row at -10.3 gets a mask starting at -11 and its top pixel
            // is not cut off.
            mask += place.translated(0, int(std::floor(row->transitionOffset())));
        }
    };
    for (const ToastView* row : rows_) {
        add(row);
    }
    for (const Motion& m : motions_) {
        if (m.leaving) {
            add(m.row);
        }
    }
    // An empty region would count as no mask and let the container block the window below, so it
    // is hidden instead.
    const bool shown = !mask.isEmpty();
    setVisible(shown);
    if (shown) {
        setMask(mask);
        // Keeps the toasts above siblings added or raised since.
        raise();
    }
}

bool ToastContainerView::eventFilter(QObject* watched, QEvent* event) {
    // Only the places change here; a running transition keeps its offsets and its time.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mosaro
