/*
 * Builds and paints the card for one message: a header with bell, title and close button, the body
 * text, and a row of buttons. The constructor keeps the whole message and fitText gives the labels
 * shortened copies of it; each resize cuts them afresh from the kept message, so text hidden by a
 * narrow card comes back when it widens. The close and OK buttons both end in the caller's dismiss
 * callback, while a link passes openableURL before it reaches an opener shared by all cards. The
 * layout margins leave a rim around the card, and paintEvent draws the shadow into it.
 */
#include "shell/MessageCard.h"

#include "platform/Appearance.h"
#include "settings/MosaroLogger.h"
#include "settings/TypeScale.h"
#include "views/overlays/LiquidGlassView.h"
#include "views/overlays/SymbolImage.h"
#include "views/overlays/TextColor.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <QDesktopServices>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace mosaro {
namespace {

const QColor blue(0, 122, 255);
constexpr int padding = 16;
constexpr int cornerRadius = 12;
constexpr int shadowRoom = 18; // around the card, for its shadow

// A static inside a function is built on first use, and returning it by reference lets
// setURLOpener replace it in place.
MessageCard::URLOpener& opener() {
    static MessageCard::URLOpener open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return open;
}

QPushButton* blueButton(const QString& text, const QString& symbol, int horizontalPadding, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(TypeScale::font(13, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    if (!symbol.isEmpty()) {
        button->setIcon(QIcon(symbolImage(symbol, 13, Qt::white)));
    }
    // Each arg fills the lowest-numbered marker still left, so the calls must keep this order: a
    // horizontalPadding of 16 gives "padding: 8px 16px".
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                         " border-radius: 6px; padding: 8px %2px; }"
                                         "QPushButton:pressed { background: %3; }")
                              .arg(blue.name())
                              .arg(horizontalPadding)
                              .arg(blue.darker(120).name()));
    return button;
}

// The width of text on one line, whichever way its paragraph runs: a label
// measures its text left to right and may draw it right to left.
qreal oneLineWidth(const QString& text, const QFont& font) {
    qreal widest = 0;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setTextDirection(direction);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            // Giving the line as many columns as the text has characters, with wrapping off, keeps
            // the whole text on it, so naturalTextWidth covers all of it.
            line.setNumColumns(int(text.size()));
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    return widest;
}

// line with "…" after it, shortened a character at a time until both fit.
QString endedWithEllipsis(QString line, const QFont& font, int width) {
    const QChar ellipsis(0x2026);
    // The finder keeps its own copy of the starting text. Its positions stay valid while line
    // shrinks, because line remains a prefix of that copy. Cutting at grapheme boundaries never
    // splits a surrogate pair or a letter from its combining marks.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
    while (!line.isEmpty() && oneLineWidth(line + ellipsis, font) > width) {
        characters.setPosition(int(line.size()));
        // At the start of the text the finder answers -1, hence the floor of 0.
        line.truncate(std::max<qsizetype>(0, characters.toPreviousBoundary()));
        // Spaces laid bare by the cut go too: "one two" shortens to "one t", then to "one ", which
        // becomes "one" and gives "one…". If nothing fits, the ellipsis is returned alone, even
        // where it is wider than the width.
        while (!line.isEmpty() && line.back().isSpace()) {
            line.chop(1);
        }
    }
    return line + ellipsis;
}

} // namespace

void MessageCard::setURLOpener(URLOpener open) {
    // An empty function brings back the desktop's opener, so opener() can be called without a
    // check. The change reaches cards that already exist.
    opener() = open ? std::move(open) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

std::optional<QUrl> MessageCard::openableURL(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    return url;
}

// Lays the text out at the given width and returns at most the given number of lines, joined by
// newlines. That number must be at least 1, since the ellipsis needs a last kept line to go on.
QString MessageCard::elided(const QString& text, const QFont& font, int width, int lines) {
    QString laidOut = text;
    // QTextLayout breaks a line at a line separator but not at a newline. The swap is one
    // character for one, so the positions found in laidOut also hold in text.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    // A word longer than the width is broken where the width ends.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // One line beyond the limit is laid out just to learn that text is left over: with lines
        // at 1, a valid second line sets more.
        if (shown.size() == lines) {
            more = true;
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        // The piece may end in the paragraph's own newline, which would double the one that join
        // adds.
        while (!piece.isEmpty() && piece.back().isSpace()) {
            piece.chop(1);
        }
        shown << piece;
    }
    layout.endLayout();
    if (more) {
        shown.back() = endedWithEllipsis(shown.back(), font, width);
    }
    // One line each, whichever way the label then lays the text out.
    return shown.join(QLatin1Char('\n'));
}

MessageCard::MessageCard(Message message, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("message_card"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding + shadowRoom, padding + shadowRoom, padding + shadowRoom,
                              padding + shadowRoom);
    stack->setSpacing(12);

    header_ = new QHBoxLayout;
    header_->setSpacing(8);
    bell_ = new QLabel(this);
    bell_->setPixmap(symbolImage(QStringLiteral("bell.fill"), 16, blue));
    header_->addWidget(bell_);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("message_title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TypeScale::font(14, QFont::DemiBold));
    // As wide as the header leaves it, however long the title.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header_->addWidget(title_, 1);
    close_ = new QPushButton(this);
    close_->setObjectName(QStringLiteral("message_close"));
    close_->setFlat(true);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    QColor secondary = Appearance::labelColor();
    secondary.setAlphaF(0.55f);
    close_->setIcon(QIcon(symbolImage(QStringLiteral("xmark"), 12, secondary)));
    close_->setAccessibleName(QStringLiteral("Close"));
    connect(close_, &QPushButton::clicked, this, [this] { onDismiss_ ? onDismiss_() : void(); });
    header_->addWidget(close_);
    stack->addLayout(header_);

    body_ = new QLabel(this);
    body_->setObjectName(QStringLiteral("message_body"));
    body_->setTextFormat(Qt::PlainText);
    body_->setFont(TypeScale::font(14));
    body_->setWordWrap(true);
    body_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    stack->addWidget(body_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    if (message_.link && !message_.link->isEmpty()) {
        openLink_ = blueButton(QStringLiteral("Open Link"), QStringLiteral("link"), 16, this);
        openLink_->setObjectName(QStringLiteral("message_open_link"));
        connect(openLink_, &QPushButton::clicked, this, &MessageCard::openLink);
        buttons->addWidget(openLink_);
    }
    ok_ = blueButton(QStringLiteral("OK"), QString(), 24, this);
    ok_->setObjectName(QStringLiteral("message_ok"));
    connect(ok_, &QPushButton::clicked, this, [this] { onDismiss_ ? onDismiss_() : void(); });
    buttons->addWidget(ok_);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    for (QLabel* label : {title_, body_}) {
        setWindowTextColor(label, Appearance::labelColor());
    }
    // Needs the labels, their fonts and the close button in place. The added 2 * (16 + 18) = 68 is
    // what fitText takes off again, so the first size hint rests on text cut for exactly maxWidth.
    fitText(maxWidth + 2 * (padding + shadowRoom));
}

void MessageCard::openLink() {
    if (!message_.link) {
        return;
    }
    // The link is checked at the click, not when the button is made, so a refused one still shows
    // its button and only leaves a log entry.
    const std::optional<QUrl> url = openableURL(*message_.link);
    if (!url) {
        qCWarning(MosaroLogger::general(), "Message link ignored (http and https only): %s",
                  qUtf8Printable(*message_.link));
        return;
    }
    opener()(*url); // a failure to open says nothing
}

void MessageCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitText(width());
}

void MessageCard::fitText(int width) {
    const int content = width - 2 * (padding + shadowRoom);
    // The title gets what the bell, the close button and the two gaps of 8 leave of the content
    // width; on a very narrow card that could fall below zero, hence the floor below. Only a
    // missing title becomes "New Message"; an empty one stays empty.
    const int titleRoom =
        content - bell_->sizeHint().width() - close_->sizeHint().width() - 2 * header_->spacing();
    title_->setText(elided(message_.title.value_or(QStringLiteral("New Message")), title_->font(),
                           std::max(0, titleRoom), 1));
    body_->setText(elided(message_.message, body_->font(), content, maxBodyLines));
}

int MessageCard::heightForWidth(int width) const {
    // Measures the labels with the text fitText last gave them; asking about another width does
    // not cut the text anew.
    return layout()->totalHeightForWidth(width);
}

void MessageCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
    // Shadow: black at 20 %, 12 points soft, 6 points down.
    for (int i = 12; i > 0; i -= 2) {
        // Six stacked rings, grown by 6 down to 1 on each side, each with alpha int(8.5) = 8,
        // darken towards the middle to about 17 %. The largest reaches 6 past the sides and 12
        // below the card, within the 18 of shadowRoom.
        QPainterPath ring;
        ring.addRoundedRect(card.translated(0, 6).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0),
                            cornerRadius + i / 2.0, cornerRadius + i / 2.0);
        painter.fillPath(ring, QColor(0, 0, 0, int(0.2 * 255 / 6)));
    }
    LiquidGlassView::paintSurface(painter, card, cornerRadius, Qt::transparent, Appearance::isDark());
    QPainterPath outline;
    // The pen is 1.5 wide and centred on its path, so an inset of 0.75 puts the stroke's outer
    // edge on the card's edge.
    outline.addRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius, cornerRadius);
    QColor stroke = blue;
    stroke.setAlphaF(0.4f);
    painter.strokePath(outline, QPen(stroke, 1.5));
}

} // namespace mosaro
