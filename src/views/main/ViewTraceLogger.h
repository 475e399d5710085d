#pragma once

// Traces of the views for end-to-end checks, each behind its own switch,
// all from one filter over the application's events.
//
// MOSARO_LOG_BUTTON_FRAMES=1: where each named button (a combo box counts as
// its pop-up button) is drawn in its window
// ("Button frame name=... x= y= w= h="), each time that place changes or it
// is drawn again after hiding ("Button hidden name=..."), each click released
// on it ("Button clicked name=..."), and where each named entry of a menu
// lies on the screen when the menu shows ("Menu entry name=... x= y= w= h=
// enabled="), so that checks can press buttons with the pointer and know the
// press landed.
//
// MOSARO_LOG_TEXT_FIT=1: for each text drawn by a label, button, picker or
// item view, what it needs beside the room it has (TextFit), when it is
// drawn and whenever that changes ("Text fit id=... name=... needed=WxH
// room=WxH text=...", with " missing=N" before the text when N of its
// characters have no glyph in any font), and when it goes ("Text hidden
// id=..."), so that checks can tell that no text on screen is cut or boxed. The id tells the widgets
// apart; an item view's rows have the view's id and ".row".

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

namespace mosaro {

class ViewTraceLogger : public QObject {
    Q_OBJECT
public:
    struct Switches {
        bool buttonFrames = false;
        bool textFit = false;
    };

    // Installs one logger on the application when a variable asks for it.
    static void installIfRequested();
    // The logger of those switches, on the application (tests).
    static ViewTraceLogger* install(Switches switches);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ViewTraceLogger(Switches switches, QObject* parent) : QObject(parent), switches_(switches) {}

    void traceButton(QObject* watched, QEvent* event);
    void traceTexts(QObject* watched, QEvent::Type type);
    void forgetTexts(const QObject* watched);

    Switches switches_;
    QHash<QString, QRect> logged_;                 // button frames by object name
    QHash<const QObject*, QStringList> textLines_; // the text lines last logged per widget
};

} // namespace mosaro
