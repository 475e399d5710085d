#pragma once

// An invisible, zero-sized view inside a popup frame that takes the
// keyboard focus when it is shown: Escape posts "RestoreFocusToSearch" and
// runs onEscape; every other key goes on to its parents. Leaving its window
// posts "RestoreFocusToSearch" too. Other views recognise an open popup by
// an interceptor holding the focus.

#include <QtWidgets/QWidget>

#include <functional>

namespace mosaro {

class PopupKeyInterceptor : public QWidget {
    Q_OBJECT
public:
    explicit PopupKeyInterceptor(std::function<void()> onEscape = {}, QWidget* parent = nullptr);
    ~PopupKeyInterceptor() override;

    void setOnEscape(std::function<void()> onEscape) { onEscape_ = std::move(onEscape); }
    // What an Escape key does here.
    void escape();

    // Whether the focus widget of the application is an interceptor.
    static bool holdsFocus();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void leftWindow();

    std::function<void()> onEscape_;
    QWidget* window_ = nullptr;
};

} // namespace mosaro
