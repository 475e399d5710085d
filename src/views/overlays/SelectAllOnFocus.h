#pragma once

// A rename field's selection: whenever the field takes the keyboard (it
// opens, a focus hand-back gives it the keys), its whole text is selected,
// so what is typed replaces the old name. A click into the field places the
// caret instead, and a context menu closing or the window activated again
// keep the caret and selection as they were.

#include <QObject>

class QLineEdit;

namespace mosaro {

class SelectAllOnFocus : public QObject {
    Q_OBJECT
public:
    // Watches field for as long as it lives.
    static void install(QLineEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SelectAllOnFocus(QLineEdit* field);
};

} // namespace mosaro
