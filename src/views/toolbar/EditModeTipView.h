#pragma once

// The first-use tip of edit mode: how to select, what a selection offers and
// how to finish, with a "got it" button that also answers Return.

#include <QtWidgets/QWidget>

#include <functional>

class QPushButton;

namespace mosaro {

// A key of a keyboard drawn around its name.
class KeyCap : public QWidget {
    Q_OBJECT
public:
    // A text key ("esc") or, with isLocalizationKey, a localisation key.
    KeyCap(const QString& text, bool isLocalizationKey, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit KeyCap(QWidget* parent);
};

// A titled paragraph of the tip, with badges at the end of its title row.
class EditModeTipSection : public QWidget {
    Q_OBJECT
public:
    EditModeTipSection(const QString& titleKey, const QString& bodyKey, const QList<QWidget*>& badges,
                       QWidget* parent = nullptr);
};

class EditModeTipView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 340;

    explicit EditModeTipView(std::function<void()> onDismiss, QWidget* parent = nullptr);

    QPushButton* gotItButton() const { return gotIt_; }

private:
    std::function<void()> onDismiss_;
    QPushButton* gotIt_;
};

} // namespace mosaro
