/*
 * Measures and draws one page bubble from its public fields, with no widget and nothing cached: a
 * caller sets the fields, asks size() for the room needed and passes the frame it chose to paint()
 * and the rect methods. Widths flow from titleWidth() through contentWidth() to size(), and
 * titleRect() later divides the frame again into dot and text. Both directions count the dot by
 * the same test, whether categoryColor() has a value, and must go on agreeing.
 */
#include "views/main/PageBubbleView.h"

#include "discovery/CategoryManager.h"
#include "settings/TypeScale.h"
#include "views/toolbar/ShortcutText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <limits>

namespace mosaro {
namespace {

// From the frame's top edge up to the middle of the badge, whatever the badge's height.
constexpr double badgeLift = 20;

QFont badgeSymbolFont() {
    return TypeScale::font(9, QFont::DemiBold);
}

QFont badgeNumberFont() {
    return TypeScale::font(11, QFont::DemiBold);
}

// The key that shows the badges: its name on this keyboard.
QString commandName() {
    return ShortcutText::modifierName(QChar(0x2318));
}

} // namespace

QFont PageBubbleView::titleFont() {
    return TypeScale::font(12, QFont::Medium);
}

QFont PageBubbleView::editorFont() {
    return TypeScale::font(12, QFont::DemiBold);
}

// A value here also means that a dot is drawn and takes up width.
std::optional<QColor> PageBubbleView::categoryColor() const {
    if (!categoryId) {
        return std::nullopt;
    }
    const CategoryManager& manager = CategoryManager::shared();
    // The colour tables go by int. Without this check an id such as 4294967297 would be cut to 1
    // by the cast and borrow the colour of category 1.
    if (*categoryId >= std::numeric_limits<int>::min() && *categoryId <= std::numeric_limits<int>::max()) {
        const int id = int(*categoryId);
        if (manager.customCategoryColors().contains(id)) {
            // An id listed as custom for which no colour comes back falls through to the defaults.
            if (auto colour = manager.customColor(id)) {
                return colour;
            }
        }
        const auto& defaults = CategoryManager::defaultCategoryColors();
        if (defaults.contains(id)) {
            return defaults.value(id);
        }
    }
    return std::nullopt;
}

// Alpha 0 outside editing is what paint() reads as nothing to fill.
QColor PageBubbleView::editingBackground(bool dark) const {
    if (!isEditing()) {
        return Qt::transparent;
    }
    return QColor::fromRgbF(dark ? 1 : 0, dark ? 1 : 0, dark ? 1 : 0, dark ? 0.2f : 0.12f);
}

double PageBubbleView::titleWidth() const {
    const double shown = QFontMetricsF(titleFont()).horizontalAdvance(title);
    if (!isEditing()) {
        return shown;
    }
    // The editor's bolder font and margins: the whole title shows, not its end alone.
    return std::max(shown, QFontMetricsF(editorFont()).horizontalAdvance(title) + editorTextMargins);
}

// The dot is added before the clamp, so it takes its share of the 150: a title of 145 with a dot
// asks for 159, gets 150 and has 136 left for its text. A title of 40 without a dot is widened to
// 90.
double PageBubbleView::contentWidth() const {
    double ideal = titleWidth();
    if (categoryColor()) {
        ideal += dotDiameter + contentSpacing;
    }
    return std::clamp(ideal, minContentWidth, maxContentWidth);
}

QSizeF PageBubbleView::size() const {
    const double textHeight = QFontMetricsF(titleFont()).height();
    return QSizeF(contentWidth() + 2 * horizontalPadding,
                  std::max(minContentHeight, textHeight) + 2 * verticalPadding);
}

QRectF PageBubbleView::hitRect(const QRectF& frame) const {
    return isDragUnderway() ? frame.adjusted(0, -dragBand, 0, dragBand) : frame;
}

// Without a dot this is the whole padded content, in which paint() centres the title. With one, it
// starts where the title starts but still runs to the content's right edge: in a frame 170 wide at
// x 0, a title of 60 makes a pair of 74, which starts at 48, so the rect goes from 62 to 160.
QRectF PageBubbleView::titleRect(const QRectF& frame) const {
    QRectF content = frame.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    if (categoryColor()) {
        // The dot and the title are centred together.
        const double textWidth = std::min(titleWidth(), content.width() - dotDiameter - contentSpacing);
        const double together = dotDiameter + contentSpacing + textWidth;
        const double left = content.left() + std::max(0.0, (content.width() - together) / 2);
        return QRectF(left + dotDiameter + contentSpacing, content.top(),
                      content.right() - (left + dotDiameter + contentSpacing), content.height());
    }
    return content;
}

// The 12 is 6 on either side and the 2 is the gap between symbol and number. paint() places both
// texts with the same figures, so change them together. The badge is centred above the frame, so
// the painter's clip has to leave room there.
QRectF PageBubbleView::badgeRect(const QRectF& frame) const {
    const double width = QFontMetricsF(badgeSymbolFont()).horizontalAdvance(commandName()) + 2 +
                         QFontMetricsF(badgeNumberFont()).horizontalAdvance(QString::number(index + 1)) + 12;
    const double height = QFontMetricsF(badgeNumberFont()).height() + 4;
    return QRectF(frame.center().x() - width / 2, frame.top() - height / 2 - badgeLift, width, height);
}

void PageBubbleView::paint(QPainter& painter, const QRectF& frame, bool dark, const QColor& label) const {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (shadowOpacity() > 0) {
        // A soft shadow 2 points down.
        painter.setPen(Qt::NoPen);
        // Four stacked shapes, each at alpha 0.07 when hovered. They overlap in the middle and
        // thin out to a single layer at the rim, which gives the soft edge. The corner radius
        // grows with the step to keep the outlines parallel.
        for (int step = 4; step >= 1; --step) {
            painter.setBrush(QColor::fromRgbF(0, 0, 0, float(shadowOpacity() / 5)));
            const QRectF r = frame.translated(0, 2).adjusted(-step, -step, step, step);
            painter.drawRoundedRect(r, 12 + step, 12 + step);
        }
    }
    const QColor background = editingBackground(dark);
    if (background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(frame, 12, 12);
    }
    const QRectF text = titleRect(frame);
    if (const auto colour = categoryColor()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*colour);
        // Steps back from the title by the same spacing titleRect() added, so the dot follows
        // wherever the title was centred.
        const QPointF centre(text.left() - contentSpacing - dotDiameter / 2, text.center().y());
        painter.drawEllipse(centre, dotDiameter / 2, dotDiameter / 2);
    }
    // While editing, the title is left to the editor that lies in titleRect(); drawing it too
    // would show it twice.
    if (!isEditing()) {
        QColor colour = label;
        // Scales the label's own alpha, so a label already translucent stays so.
        colour.setAlphaF(colour.alphaF() * 0.9f);
        painter.setPen(colour);
        painter.setFont(titleFont());
        const QString shown = QFontMetricsF(titleFont()).elidedText(title, Qt::ElideRight, text.width());
        // Beside a dot the pair is centred already; centring again in a rect that runs to the
        // right edge would open a gap after the dot.
        const Qt::Alignment align = categoryColor() ? Qt::AlignLeft : Qt::AlignHCenter;
        painter.drawText(text, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    // Badges count from 1, so the last index that gets one, 8, reads 9.
    if (showsCommandBadge()) {
        const QRectF badge = badgeRect(frame);
        painter.setPen(label);
        painter.setFont(badgeSymbolFont());
        const double symbolWidth = QFontMetricsF(badgeSymbolFont()).horizontalAdvance(commandName());
        const QRectF symbol(badge.left() + 6, badge.top(), symbolWidth, badge.height());
        painter.drawText(symbol, Qt::AlignCenter, commandName());
        painter.setFont(badgeNumberFont());
        painter.drawText(
            QRectF(symbol.right() + 2, badge.top(), badge.right() - 6 - symbol.right() - 2, badge.height()),
            Qt::AlignCenter, QString::number(index + 1));
    }
    painter.restore();
}

} // namespace mosaro
