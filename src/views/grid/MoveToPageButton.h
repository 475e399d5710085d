#pragma once

// The toolbar button that opens the move-to-page popover: a 36 x 36 icon
// button with the "move_items_to_page" tooltip, disabled (and at half
// opacity) while the state is not ready or nothing is selected.

#include <QPointer>
#include <QtWidgets/QToolButton>

namespace mosaro {

class MosaroState;

class MoveToPageButton : public QToolButton {
    Q_OBJECT
public:
    explicit MoveToPageButton(MosaroState* database, QWidget* parent = nullptr);

    double opacity() const;
    // Enabling and opacity from the state now.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<MosaroState> database_;
    bool isHovered_ = false;
};

} // namespace mosaro
