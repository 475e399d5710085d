#pragma once

// What a widget needs to show its text whole beside the room it has, for
// the end-to-end checks that no text is cut (ViewTraceLogger). A label needs
// its text laid out as it draws it (wrapped in its width when it wraps) and
// has its contents rect; a button or picker needs what its style asks for
// the text (its size hint) and has its size; an item view's rows each need
// what the delegate asks for and have their place. The room ends where an
// ancestor cuts the widget off sideways, up to the window or to the
// scrolled content of a scroll area. A text also counts the characters that
// no font has a glyph for, fallback fonts included: those are drawn as
// empty boxes.

#include <QSize>
#include <QString>

#include <vector>

class QWidget;

namespace mosaro {

struct TextFit {
    QString name; // the object name, else the class and the nearest named ancestor
    int row = -1; // in an item view
    QString text;
    QSize needed;
    QSize room;
    int missingGlyphs = 0;

    bool fits() const { return needed.width() <= room.width() && needed.height() <= room.height(); }

    // The texts widget shows: none for a widget without text, one for a
    // label, button or picker, one per visible row for the viewport of an
    // item view.
    static std::vector<TextFit> measure(const QWidget& widget);
};

} // namespace mosaro
