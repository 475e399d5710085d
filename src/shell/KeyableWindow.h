#pragma once

// The grid window: a borderless top-level window that can take the keyboard
// focus. It keeps the window-level settings the shell gives it (level,
// collection behaviour, style, shadow, corner radius) and tells the shell
// when it loses the focus, moves, resizes or changes screen.

#include <QtWidgets/QWidget>

#include <memory>

class QSizeGrip;

namespace mosaro {

class WindowResizeDelegate;

class KeyableWindow : public QWidget {
    Q_OBJECT
public:
    // Style mask bits.
    static constexpr int styleResizable = 8;
    static constexpr int styleFullSizeContentView = 32768;
    // Window levels: normal windows, and above them.
    static constexpr int levelNormal = 0;
    static constexpr int levelGrid = 9;
    // Collection behaviour bits.
    static constexpr int canJoinAllSpaces = 1;
    static constexpr int transient = 8;

    KeyableWindow(const QRect& contentRect, int styleMask, QWidget* parent = nullptr);
    ~KeyableWindow() override;

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }
    bool acceptsFirstResponder() const { return true; }

    int styleMask() const { return styleMask_; }
    void setStyleMask(int mask);
    int level() const { return level_; }
    void setLevel(int level);
    int collectionBehavior() const { return collectionBehavior_; }
    void setCollectionBehavior(int behavior) { collectionBehavior_ = behavior; }
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool shadow);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    // The window's delegate; the window owns it.
    WindowResizeDelegate* windowDelegate() const { return windowDelegate_.get(); }
    void setWindowDelegate(std::unique_ptr<WindowResizeDelegate> delegate);

    // The content: the one child filling the window.
    QWidget* contentView() const { return content_; }
    void setContentView(QWidget* content);

    // Whether the window has the keyboard focus.
    bool isKeyWindow() const;
    void makeKeyAndOrderFront();
    void orderOut();

signals:
    void didResignKey();
    void didMove();
    void didResize();
    void didChangeScreen();

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyFlags();
    void updateMask();

    int styleMask_ = styleFullSizeContentView;
    int level_ = levelNormal;
    int collectionBehavior_ = 0;
    bool hasShadow_ = true;
    double cornerRadius_ = 0;
    std::unique_ptr<WindowResizeDelegate> windowDelegate_;
    QWidget* content_ = nullptr;
    QSizeGrip* grip_ = nullptr;
    bool screenWatched_ = false;
};

} // namespace mosaro
