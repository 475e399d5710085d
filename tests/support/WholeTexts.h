#pragma once

// Whether the texts of a view are shown whole: every visible label (one
// line), button and picker under root is at least as wide as its text needs
// (its size hint) and lies inside each of its ancestors up to root or to the
// scrolled content it belongs to.

#include <QString>
#include <QStringList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

namespace mosaro::test {

inline QStringList cutTexts(QWidget* root) {
    QStringList cut;
    auto check = [&](QWidget* widget, const QString& text) {
        if (text.isEmpty() || !widget->isVisibleTo(root)) {
            return;
        }
        const QString name = QStringLiteral("\"%1\" (%2)").arg(text, widget->objectName());
        if (widget->width() < widget->sizeHint().width()) {
            cut << QStringLiteral("%1 is %2 wide of %3")
                       .arg(name)
                       .arg(widget->width())
                       .arg(widget->sizeHint().width());
        }
        QRect place = widget->rect();
        for (QWidget* w = widget; w != root && w->parentWidget(); w = w->parentWidget()) {
            place.translate(w->pos());
            QWidget* parent = w->parentWidget();
            if (qobject_cast<QAbstractScrollArea*>(parent->parentWidget())) {
                break; // scrolled content reaches beyond the viewport
            }
            if (!parent->rect().contains(place)) {
                cut << QStringLiteral("%1 sticks out of %2").arg(name, parent->objectName());
                break;
            }
        }
    };
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->wordWrap()) {
            check(label, label->text());
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        check(button, button->text());
    }
    for (QComboBox* picker : root->findChildren<QComboBox*>()) {
        check(picker, picker->currentText());
    }
    return cut;
}

} // namespace mosaro::test
