#pragma once

// With MOSARO_LOG_BUTTON_FRAMES=1, logs where each named button is drawn in
// its window ("Button frame name=... x= y= w= h="), each time that place
// changes or it is drawn again after hiding ("Button hidden name=..."), and
// each click released on it ("Button clicked name=..."), and where each
// named entry of a menu lies on the screen when the menu shows ("Menu entry
// name=... x= y= w= h= enabled="), so that end-to-end
// checks can press buttons with the pointer and know the press landed.

#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>

namespace mosaro {

class ButtonFrameLogger : public QObject {
    Q_OBJECT
public:
    // Installs one logger on the application when the variable asks for it.
    static void installIfRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    QHash<QString, QRect> logged_; // by object name
};

} // namespace mosaro
