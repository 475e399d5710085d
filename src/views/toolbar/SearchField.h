#pragma once

// The search control of the toolbar. At rest a round magnifier button; a
// click, the focus or arriving text open it into a text field with a clear
// button. Escape, the clear button, or losing the focus with no text close it
// again, and closing always empties the text. While the field has the focus,
// Return and the arrow keys go to the grid as notifications.

#include "settings/ReactiveTextField.h"

#include <QtWidgets/QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace mosaro {

// The text field inside the open control, with its keys.
class SearchTextField : public ReactiveTextField {
    Q_OBJECT
public:
    SearchTextField(const QString& placeholderKey, std::function<void()> onCollapse,
                    QWidget* parent = nullptr);

signals:
    void focusGained();
    void focusLost();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTextColor();

    std::function<void()> onCollapse_;
};

class ExpandableSearchButton : public QWidget {
    Q_OBJECT
public:
    ExpandableSearchButton(const QString& placeholderKey, qreal maxExpandedWidth, qreal buttonSize,
                           QWidget* parent = nullptr);

    // The search text; its owner listens to textChanged.
    QString text() const;
    void setText(const QString& text);
    // The field's focus as its owner sees it. Asking for the focus while
    // closed opens the control first.
    bool isFocused() const { return isFocused_; }
    void setFocused(bool focused);
    bool isExpanded() const { return isExpanded_; }
    bool shouldMoveCursorToEnd() const { return shouldMoveCursorToEnd_; }

    const QString& placeholderKey() const { return placeholderKey_; }
    qreal maxExpandedWidth() const { return maxExpandedWidth_; }
    qreal buttonSize() const { return buttonSize_; }
    SearchTextField* textField() const { return field_; }
    QAbstractButton* expandButton() const;
    QAbstractButton* clearButton() const;

    void expand();
    void collapse();

signals:
    void textChanged(const QString& text);
    void focusedChanged(bool focused);
    void expandedChanged(bool expanded);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void handleTextChange(const QString& text);
    void handleFocusChange(bool focused);
    void moveCursorToEnd();
    void setExpanded(bool expanded);
    void setFocusedState(bool focused);
    void animateWidth();
    // The symbols in the label colour for the part of the window's
    // background beneath them.
    void applySymbolColors();

    QString placeholderKey_;
    qreal maxExpandedWidth_;
    qreal buttonSize_;
    bool isExpanded_ = false;
    bool shouldMoveCursorToEnd_ = false;
    bool isFocused_ = false;

    QToolButton* collapsedButton_;
    QWidget* expandedRow_;
    QLabel* magnifier_;
    SearchTextField* field_;
    QToolButton* clear_;
    QVariantAnimation* widthAnimation_;
};

// The toolbar's search control with its fixed key and sizes. The root view
// gives it the focus back when a popup closes.
class SearchFieldView : public ExpandableSearchButton {
    Q_OBJECT
public:
    static constexpr const char* placeholderKeyName = "search";
    static constexpr qreal expandedWidth = 250;
    static constexpr qreal size = 36;

    explicit SearchFieldView(QWidget* parent = nullptr);
};

} // namespace mosaro
