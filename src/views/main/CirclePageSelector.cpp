/*
 * Lays the pages out as a row of equal slots on a blurred dark capsule, draws a dot in each and
 * turns clicks into page changes. The pages, the current page and the dragged page come in through
 * setState; a click only reports through the two callbacks, and the new page shows once the owner
 * calls setState again. Painting, hit testing and the drag helper, by way of dotAt, share the
 * geometry of dotSlot. The capsule image is cached and made again when the widget's size or the
 * number of pages changes.
 */
#include "views/main/CirclePageSelector.h"

#include "model/MosaroPageNode.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace mosaro {
namespace {

// Room around the capsule for its soft edge.
constexpr int blurMargin = 12;
// Three passes of radius 4 spread the edge by 3 * 4 = 12 pixels, just what blurMargin leaves free.
// A larger radius needs a larger margin, or the soft edge is cut off at the widget's border.
constexpr int blurRadius = 4; // per pass; three passes

// Three box-blur passes over the alpha of a black image, each way.
void blurAlpha(QImage& image, int radius) {
    const int w = image.width();
    const int h = image.height();
    // Alpha is kept as floats so that the six one-way passes don't each round to whole values. The
    // colour of a black image stays 0 in premultiplied form whatever its alpha, so it needs no
    // blurring.
    std::vector<float> alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] = float(qAlpha(line[x]));
        }
    }
    std::vector<float> tmp(alpha.size());
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> float& {
                const int x = horizontal ? i : o;
                const int y = horizontal ? o : i;
                return alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            };
            // A running sum over 2 * radius + 1 values, 9 for radius 4, makes each step cost the
            // same whatever the radius. Positions past either end count as the edge pixel: at i =
            // 0 that pixel is taken five times, four of them for -4 to -1.
            float sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += at(std::clamp(i, 0, inner - 1));
            }
            for (int i = 0; i < inner; ++i) {
                const int x = horizontal ? i : o;
                const int y = horizontal ? o : i;
                tmp[std::size_t(y) * std::size_t(w) + std::size_t(x)] = sum / float(2 * radius + 1);
                sum += at(std::min(i + radius + 1, inner - 1)) - at(std::max(i - radius, 0));
            }
        }
        // The results go to tmp while at reads alpha, so a pass never reads its own output; the
        // swap hands them to the next pass.
        alpha.swap(tmp);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            line[x] = qRgba(0, 0, 0, int(alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] + 0.5f));
        }
    }
}

} // namespace

CirclePageSelector::CirclePageSelector(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mosaro_page_selector"));
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held, and no dot would react to the
    // pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    reorderDrag_ = new PageReorderDragModifier(this);
    reorderDrag_->pageIdAt = [this](QPointF point) -> std::optional<qint64> {
        const auto index = dotAt(point);
        return index ? std::optional<qint64>(pages_[std::size_t(*index)]->id) : std::nullopt;
    };
    reorderDrag_->draggingPageId = [this] { return draggingPageId_; };
}

void CirclePageSelector::setState(const std::vector<PagePtr>& pages, qsizetype currentPage,
                                  std::optional<qint64> draggingPageId, bool clickable) {
    // The capsule depends on the number of pages, not on their order, so a reorder keeps the
    // cached image.
    const bool resized = pages.size() != pages_.size();
    pages_ = pages;
    currentPage_ = currentPage;
    draggingPageId_ = draggingPageId;
    clickable_ = clickable;
    setAttribute(Qt::WA_TransparentForMouseEvents, !clickable);
    if (!clickable) {
        // The hover is dropped by hand, since no further mouse moves arrive to clear it.
        setHoveredIndex(std::nullopt);
    }
    if (resized) {
        capsule_ = QImage();
        updateGeometry();
    }
    update();
}

QSize CirclePageSelector::sizeHint() const {
    const double width = 2 * horizontalPadding + PageDotView::slotSize * double(pages_.size());
    const double height = 2 * verticalPadding + PageDotView::slotSize;
    return QSize(int(width) + 2 * blurMargin, int(height) + 2 * blurMargin);
}

QRectF CirclePageSelector::dotSlot(qsizetype index) const {
    // Slot 0 starts at x = 12 + 20 = 32 and y = 12 + 10 = 22; the later ones follow without gaps.
    const double x = blurMargin + horizontalPadding + PageDotView::slotSize * double(index);
    return QRectF(x, blurMargin + verticalPadding, PageDotView::slotSize, PageDotView::slotSize);
}

PageDotView CirclePageSelector::dot(qsizetype index) const {
    PageDotView dot;
    dot.index = index;
    dot.pageId = pages_[std::size_t(index)]->id;
    dot.currentPage = currentPage_;
    dot.hoveredIndex = hoveredIndex_;
    dot.draggingPageId = draggingPageId_;
    return dot;
}

std::optional<qsizetype> CirclePageSelector::dotAt(QPointF point) const {
    for (qsizetype i = 0; i < qsizetype(pages_.size()); ++i) {
        if (dot(i).hitRect(dotSlot(i)).contains(point)) {
            return i;
        }
    }
    return std::nullopt;
}

void CirclePageSelector::selectDot(qsizetype index) {
    const qsizetype current = currentPage_;
    // The direction goes first: the page callback may start the transition at once, and that reads
    // the direction.
    if (setTransitionDirection) {
        setTransitionDirection(current < index ? PageTransitionDirection::trailing
                                               : PageTransitionDirection::leading);
    }
    if (setCurrentPageAnimated) {
        setCurrentPageAnimated(index);
    }
}

const QImage& CirclePageSelector::capsule() {
    if (capsule_.isNull() || capsule_.size() != size()) {
        capsule_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        capsule_.fill(Qt::transparent);
        QPainter painter(&capsule_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.2f));
        const QRectF body = QRectF(rect()).adjusted(blurMargin, blurMargin, -blurMargin, -blurMargin);
        painter.drawRoundedRect(body, body.height() / 2, body.height() / 2);
        // The painter must let go of the image before blurAlpha writes to its pixels directly.
        painter.end();
        blurAlpha(capsule_, blurRadius);
    }
    return capsule_;
}

void CirclePageSelector::paintEvent(QPaintEvent*) {
    if (!clickable_ || pages_.empty()) {
        return; // fully transparent while a search text is entered
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.drawImage(QPointF(0, 0), capsule());
    std::vector<std::pair<qint64, QRectF>> frames;
    for (qsizetype i = 0; i < qsizetype(pages_.size()); ++i) {
        dot(i).paint(painter, dotSlot(i));
        frames.emplace_back(pages_[std::size_t(i)]->id, dotSlot(i));
    }
    frameLogger_.log(*this, frames);
}

void CirclePageSelector::setHoveredIndex(std::optional<qsizetype> index) {
    if (index == hoveredIndex_) {
        return;
    }
    hoveredIndex_ = index;
    // The open hand over a dot, unless a page is being dragged.
    if (!draggingPageId_) {
        if (index) {
            setCursor(Qt::OpenHandCursor);
        } else {
            unsetCursor();
        }
    }
    update();
}

void CirclePageSelector::mousePressEvent(QMouseEvent* event) {
    pressedIndex_ = event->button() == Qt::LeftButton ? dotAt(event->position()) : std::nullopt;
}

void CirclePageSelector::mouseReleaseEvent(QMouseEvent* event) {
    const auto pressed = pressedIndex_;
    // Cleared before the click is acted on, so no release leaves an old press behind. A press and
    // a release on different dots do nothing.
    pressedIndex_.reset();
    if (event->button() == Qt::LeftButton && pressed && dotAt(event->position()) == pressed) {
        selectDot(*pressed);
    }
}

void CirclePageSelector::mouseMoveEvent(QMouseEvent* event) {
    setHoveredIndex(dotAt(event->position()));
}

void CirclePageSelector::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHoveredIndex(std::nullopt);
}

} // namespace mosaro
