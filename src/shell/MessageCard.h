#pragma once

// One message as a card: a bell, the title ("New Message" without one) on
// one line, a close button, the text (at most three lines), and a row of
// buttons: "Open Link" when the message has a link, and "OK". Close and OK
// run onDismiss; Open Link opens an http or https address and leaves the card
// up. Texts are shown as plain text, cut with "…" where they do not fit. The
// card is 400 points wide when there is room.

#include "shell/Message.h"

#include <QUrl>
#include <QtWidgets/QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace mosaro {

class MessageCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 400;
    static constexpr int maxBodyLines = 3;

    MessageCard(Message message, std::function<void()> onDismiss, QWidget* parent = nullptr);

    const Message& message() const { return message_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* bodyLabel() const { return body_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* openLinkButton() const { return openLink_; } // none without a link
    QPushButton* okButton() const { return ok_; }

    // What opens a link; tests install their own. Returns whether it opened.
    using URLOpener = std::function<bool(const QUrl&)>;
    static void setURLOpener(URLOpener opener);
    // The address a link stands for, when it is one the card may open.
    static std::optional<QUrl> openableURL(const QString& link);
    // text laid out in lines of width in font, one line of the result each
    // (a word too long for one is broken); past lines lines it is cut, the
    // last one ending in "…".
    static QString elided(const QString& text, const QFont& font, int width, int lines);

    // Cuts the title to one line and the text to three for the card's width
    // (its margins included), each ending in "…" where cut.
    void fitText(int width);
    // The card's height for a width, its text cut for that width first.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openLink();

    Message message_;
    std::function<void()> onDismiss_;
    QHBoxLayout* header_;
    QLabel* bell_;
    QLabel* title_;
    QLabel* body_;
    QPushButton* close_;
    QPushButton* openLink_ = nullptr;
    QPushButton* ok_;
};

} // namespace mosaro
