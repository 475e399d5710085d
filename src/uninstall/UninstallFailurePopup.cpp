/*
 * Builds the popup that lists failed items from a report, each line joining a label and its
 * reason, in a scrolling list with one closing button.
 */
#include "uninstall/UninstallFailurePopup.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace mosaro {

// The base frame receives a copy of onDismiss, which leaves the parameter intact to be moved into
// the button's handler below.
UninstallFailurePopup::UninstallFailurePopup(QWidget* parent, const UninstallFailureReport& report,
                                             std::function<void()> onDismiss)
    : UninstallPopupFrame(parent, cardWidth, report.titleKey, onDismiss) {
    setObjectName(QStringLiteral("uninstall_failure_popup"));
    QStringList lines;
    for (const auto& entry : report.entries) {
        lines << entry.label + QStringLiteral(" \u2014 ") + entry.reason;
    }
    QWidget* list = makeBulletList(lines, 8);
    list->setObjectName(QStringLiteral("uninstall_failure_list"));
    // 520 - 44 - 16 leaves 460 pixels for the list.
    list->setFixedWidth(cardWidth - 44 - 16);
    addContent(makeScrollArea(list, 320));
    QPushButton* gotIt = makeButton(QStringLiteral("got_it"), {}, nullptr);
    connect(gotIt, &QPushButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss) {
            onDismiss();
        }
    });
    setButtons(false, {}, gotIt);
}

} // namespace mosaro
