#pragma once

// The capsule buttons of the instruction panel: prominent (white on the
// accent colour), plain (secondary text on secondary at 15 %) and chip
// (12 pt secondary text on the text colour at 7 %). Drawn at 75 % opacity
// while pressed. Titles are plain text.

#include <QtWidgets/QAbstractButton>

namespace mosaro {

class PillButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { prominent, plain, chip };

    explicit PillButton(Style style, QWidget* parent = nullptr);

    Style style() const { return style_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    QMarginsF padding() const;

    Style style_;
};

} // namespace mosaro
