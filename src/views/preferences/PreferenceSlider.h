#pragma once

// The horizontal slider of the preferences. It takes the wheel only while
// it has the keyboard focus: otherwise the wheel goes on to the scrolling
// form around it, so scrolling past a slider never moves it.

#include <QtWidgets/QSlider>

namespace mosaro {

class PreferenceSlider : public QSlider {
    Q_OBJECT
public:
    explicit PreferenceSlider(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace mosaro
