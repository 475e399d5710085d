#pragma once

// The look all uninstall popups share: the popup frame over the window, a
// card of fixed width with the title on top and a button row at the bottom
// (Cancel first where there is one, the main action last, white on the
// accent colour, or on red when it destroys, and on Return). A click on the
// backdrop cancels; Escape closes the frame, and its owner cancels then.

#include "views/overlays/PopupBaseView.h"

#include <QVariantList>

#include <functional>
#include <vector>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mosaro {

class PopupCard;

class UninstallPopupFrame : public PopupBaseView {
    Q_OBJECT
public:
    UninstallPopupFrame(QWidget* parent, int width, const QString& titleKey, std::function<void()> onCancel);

    PopupCard* card() const { return card_; }
    QPushButton* mainButton() const { return main_; }
    QPushButton* cancelButton() const { return cancel_; }
    void cancel();

    // A button whose title is a localisation key, formatted with arguments
    // when there are any, kept in the current language.
    static QPushButton* makeButton(const QString& key, const QVariantList& arguments, QWidget* parent);
    // A scroll area around content that grows with it up to maxHeight.
    static QScrollArea* makeScrollArea(QWidget* content, int maxHeight);
    // How strongly a text stands out on the card.
    enum class TextTone { primary, secondary, tertiary };
    // Draws the widget's text in the tone: the text colour, faded for the
    // secondary and tertiary tones, yet always readable on the card.
    static void setTextTone(QWidget* widget, TextTone tone);
    // "• text" lines in a column.
    static QWidget* makeBulletList(const QStringList& lines, int spacing, const QFont* font = nullptr,
                                   TextTone tone = TextTone::primary);

protected:
    // Between the title and the buttons.
    void addContent(QWidget* widget);
    // Builds the button row: Cancel when asked, the extras, a spacer, the main button.
    void setButtons(bool withCancel, const std::vector<QPushButton*>& extras, QPushButton* main,
                    bool destructive = false);
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> onCancel_;
    PopupCard* card_;
    QVBoxLayout* stack_;
    QPushButton* main_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace mosaro
