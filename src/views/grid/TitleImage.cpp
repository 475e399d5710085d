/*
 * Draws a title of at most two lines into a transparent image and names it with a key made from
 * the same inputs that shape the drawing. A Style is filled from the settings and joined to a
 * text; the title then goes either through pixmap(), or through job(), whose closure calls draw()
 * later. Both routes use the same key, so they speak of the same picture.
 */
#include "views/grid/TitleImage.h"

#include "settings/Configuration.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

namespace mosaro {

TitleImage::Style TitleImage::Style::current(QSizeF size, qreal devicePixelRatio) {
    return current(size, devicePixelRatio, Configuration::shared().effectiveLabelColor());
}

TitleImage::Style TitleImage::Style::current(QSizeF size, qreal devicePixelRatio, const QColor& colour) {
    const Configuration& config = Configuration::shared();
    // A configured size of 0.4 rounds to 0 and is raised to 1, as a QFont takes no pixel size
    // below 1.
    return {size, devicePixelRatio, std::max(1, int(std::round(config.appLabelFontSize()))), colour};
}

// Each field that changes the drawing has to be in here, or two titles that look different would
// share a key. A size of 100 by 30 at 13 pixels starts the tag as |100x30|13|.
QString TitleImage::Style::tag() const {
    return QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x') +
           QString::number(size.height()) + QLatin1Char('|') + QString::number(pixelSize) + QLatin1Char('|') +
           QString::number(colour.rgba()) + QLatin1Char('|') + QString::number(devicePixelRatio);
}

TitleImage::TitleImage(QString text, const Style& style) : TitleImage(std::move(text), style, style.tag()) {}

// The key reads the member text_, since the parameter has been moved from by then; text_ must stay
// declared before key_.
TitleImage::TitleImage(QString text, const Style& style, const QString& tag)
    : text_(std::move(text)), style_(style), key_(QLatin1String("mosaro-title:") + text_ + tag) {}

QImage TitleImage::draw() const {
    // A font of its own: copies of one font share its cache of font engines,
    // which threads drawing titles side by side must not fill together. Of
    // two different sizes one differs from the font's, and a change detaches.
    QFont font = QApplication::font();
    font.setPixelSize(style_.pixelSize + 1);
    font.setPixelSize(style_.pixelSize);
    font.setWeight(QFont::Medium);
    const double width = style_.size.width();
    QTextLayout layout(text_, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    QStringList lines{text_.mid(first.textStart(), first.textLength()).trimmed()};
    // The layout makes just the first line. The remainder goes uncut into elidedText(), so a title
    // long enough for three lines still yields two.
    const QString rest = text_.mid(first.textStart() + first.textLength()).trimmed();
    const QFontMetricsF metrics(font);
    if (!rest.isEmpty()) {
        lines << metrics.elidedText(rest, Qt::ElideRight, width);
    }
    // At a ratio of 2, a style of 100 by 30 gets 200 by 60 pixels, while the painter goes on
    // counting in 100 by 30.
    QImage image((style_.size * style_.devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(style_.devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(style_.colour);
    double y = 0;
    for (const QString& line : lines) {
        painter.drawText(QRectF(0, y, width, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += metrics.lineSpacing();
    }
    painter.end();
    return image;
}

QPixmap TitleImage::pixmap() const {
    return PreparedPixmaps::pixmap(key(), [this] { return draw(); });
}

PreparedPixmaps::Job TitleImage::job() const {
    // The closure holds a copy of the title, so the job can outlive this object.
    return {key(), [title = *this] { return title.draw(); }};
}

} // namespace mosaro
