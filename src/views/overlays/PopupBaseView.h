#pragma once

// The frame of a popup: a layer over the whole window with a black backdrop
// at 50 % opacity and the content centred on it. While presented it takes
// Escape before anything else in its window: its key interceptor posts
// "RestoreFocusToSearch" and dismisses it. A click on the backdrop posts "RestoreFocusToSearch"
// when the application has an active window, then runs the background
// action, or dismisses the popup when there is none.

#include <QtWidgets/QWidget>

#include <functional>

namespace mosaro {

class PopupKeyInterceptor;

class PopupBaseView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented WRITE setIsPresented NOTIFY isPresentedChanged)
public:
    static constexpr const char* restoreFocusNotification = "RestoreFocusToSearch";

    // Covers parent (the window's content) and follows its size.
    explicit PopupBaseView(QWidget* parent);
    ~PopupBaseView() override;

    QWidget* content() const { return content_; }
    PopupKeyInterceptor* keyInterceptor() const { return interceptor_; }
    // Takes ownership; replaces (and deletes) any previous content.
    void setContent(QWidget* content);

    void setOnBackgroundTap(std::function<void()> action) { onBackgroundTap_ = std::move(action); }

    bool isPresented() const { return isPresented_; }
    void setIsPresented(bool presented);
    // What Escape does when the popup has the keys.
    void dismissByEscape();

signals:
    void isPresentedChanged(bool presented);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Sizes the content to its size hint and centres it; for content that changes size.
    void placeContent();
    // Whether the widget lies in something drawn over this popup.
    bool liesOver(const QWidget* target) const;

private:
    void backgroundTapped();
    void escapePressed();

    QWidget* content_ = nullptr;
    PopupKeyInterceptor* interceptor_;
    std::function<void()> onBackgroundTap_;
    bool isPresented_ = false;
};

} // namespace mosaro
