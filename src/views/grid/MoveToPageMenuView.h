#pragma once

// The move-to-page control of the edit-mode toolbar: a MoveToPageButton
// and its popover (MoveToPagePopoverContent below the button). The host
// owns whether the popover is shown: it may set it, and hears of every
// change (the button toggles it, a chosen row or a click outside closes
// it). onMoveToPage gets the chosen page's index, onCreateNewPage is called
// for the new-page row; both after the popover was told to close. The view
// changes nothing in the grid itself.

#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QFrame;

namespace mosaro {

class MosaroState;
class MoveToPageButton;
class MoveToPagePopoverContent;

class MoveToPageMenuView : public QWidget {
    Q_OBJECT
public:
    MoveToPageMenuView(MosaroState* database, std::function<void(std::optional<qint64>)> onMoveToPage,
                       std::function<void()> onCreateNewPage, QWidget* parent = nullptr);
    ~MoveToPageMenuView() override;

    bool showMenuPopover() const { return showMenuPopover_; }
    void setShowMenuPopover(bool show);

    MoveToPageButton* button() const { return button_; }
    // The popover window and its content; null while it has never been shown.
    QFrame* popover() const { return popover_; }
    MoveToPagePopoverContent* popoverContent() const { return content_; }

signals:
    void showMenuPopoverChanged(bool show);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void presentPopover();

    QPointer<MosaroState> database_;
    std::function<void(std::optional<qint64>)> onMoveToPage_;
    std::function<void()> onCreateNewPage_;
    MoveToPageButton* button_ = nullptr;
    QFrame* popover_ = nullptr;
    MoveToPagePopoverContent* content_ = nullptr;
    bool showMenuPopover_ = false;
};

} // namespace mosaro
