#pragma once

// The first row of the move-to-page popover: a blue plus symbol and
// "create_new_page". Never disabled; tinted while hovered.

#include <QtWidgets/QAbstractButton>

#include <functional>

namespace mosaro {

class CreateNewPageMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    explicit CreateNewPageMenuItem(std::function<void()> onTap, QWidget* parent = nullptr);

    bool isHovered() const { return isHovered_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool isHovered_ = false;
    std::function<void()> onTap_;
};

} // namespace mosaro
