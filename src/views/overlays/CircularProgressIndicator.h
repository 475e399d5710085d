#pragma once

// An indeterminate circular progress indicator: an arc that keeps turning.

#include <QColor>
#include <QtWidgets/QWidget>

namespace mosaro {

class CircularProgressIndicator : public QWidget {
    Q_OBJECT
public:
    // diameter in points; the arc is drawn in color.
    CircularProgressIndicator(int diameter, const QColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    double angle_ = 0;
};

} // namespace mosaro
