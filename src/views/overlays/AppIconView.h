#pragma once

// One selectable tile of the missing-applications popup: the application's
// icon (a placeholder until it is found), a check badge while selected, and
// its title below. A click anywhere on the tile runs onTap.

#include "settings/OsxApp.h"

#include <QImage>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;

namespace mosaro {

class AppIconView : public QWidget {
    Q_OBJECT
public:
    static constexpr int iconSide = 50;
    static constexpr int titleWidth = 80;

    AppIconView(OsxApp app, bool isSelected, std::function<void()> onTap, QWidget* parent = nullptr);

    const OsxApp& app() const { return app_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);

    // Looks the icon up off the main thread, the first time only; a result
    // that comes after the tile has gone is dropped.
    void loadIcon();
    bool iconRequested() const { return iconRequested_; }
    // Null until an icon was found.
    const QImage& appIcon() const { return appIcon_; }

    QLabel* iconLabel() const { return icon_; }
    QWidget* badge() const { return badge_; }
    QLabel* titleLabel() const { return title_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setAppIcon(const QImage& image);

    OsxApp app_;
    bool isSelected_;
    std::function<void()> onTap_;
    bool iconRequested_ = false;
    QImage appIcon_;
    QLabel* icon_;
    QWidget* badge_;
    QLabel* title_;
};

} // namespace mosaro
