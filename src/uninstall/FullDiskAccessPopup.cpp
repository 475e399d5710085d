/*
 * Fills an UninstallPopupFrame from top to bottom with an explanation, three numbered steps, the
 * earlier failures if there are some, and the buttons. All the content is built once in the
 * constructor from the request, so a later change to the request does not show. The cancel
 * callback goes to the base frame, while confirm and reveal are connected to their buttons here.
 */
#include "uninstall/FullDiskAccessPopup.h"

#include "platform/Bundle.h"
#include "settings/ReactiveLocalizedText.h"

#include <QFontDatabase>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

QString FullDiskAccessPopup::appName() {
    return Bundle::main().stringValue(QStringLiteral("CFBundleName")).value_or(QStringLiteral("Mosaro"));
}

FullDiskAccessPopup::FullDiskAccessPopup(QWidget* parent, const FullDiskAccessRequest& request,
                                         std::function<void()> onConfirm, std::function<void()> onReveal,
                                         std::function<void()> onCancel)
    : UninstallPopupFrame(parent, cardWidth, QStringLiteral("uninstall_fda_title"), std::move(onCancel)) {
    setObjectName(QStringLiteral("full_disk_access_popup"));
    auto* message = new ReactiveLocalizedText(QStringLiteral("uninstall_fda_message"), {});
    message->setWordWrap(true);
    setTextTone(message, TextTone::secondary);
    addContent(message);

    auto* steps = new QWidget;
    auto* stepColumn = new QVBoxLayout(steps);
    stepColumn->setContentsMargins(0, 0, 0, 0);
    stepColumn->setSpacing(8);
    // Read once and used as the argument of steps two and three, so both show the same name.
    const QString name = appName();
    for (const auto& [key, arguments] :
         std::vector<std::pair<QString, QVariantList>>{{QStringLiteral("uninstall_fda_step1"), {}},
                                                       {QStringLiteral("uninstall_fda_step2"), {name}},
                                                       {QStringLiteral("uninstall_fda_step3"), {name}}}) {
        auto* step = new ReactiveLocalizedText(key, arguments, steps);
        // The text key doubles as the object name, which lets each step be found as a child by its
        // key.
        step->setObjectName(key);
        step->setWordWrap(true);
        stepColumn->addWidget(step);
    }
    addContent(steps);

    // With no earlier failures the list and its scroll area are not created at all.
    if (!request.priorFailures.empty()) {
        QStringList lines;
        for (const auto& entry : request.priorFailures) {
            // One line per failure: label "Cache" and reason "denied" give "Cache — denied".
            lines << entry.label + QStringLiteral(" \u2014 ") + entry.reason;
        }
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(11);
        QWidget* list = makeBulletList(lines, 6, &mono, TextTone::tertiary);
        list->setObjectName(QStringLiteral("uninstall_fda_failures"));
        addContent(makeScrollArea(list, 120));
    }

    QPushButton* reveal = makeButton(QStringLiteral("uninstall_fda_reveal_button"), {}, nullptr);
    // The callback is moved into the connection, which lives as long as the popup and the button
    // do. It may be empty, and calling an empty std::function would throw, hence the test inside.
    connect(reveal, &QPushButton::clicked, this, [onReveal = std::move(onReveal)] {
        if (onReveal) {
            onReveal();
        }
    });
    QPushButton* open = makeButton(QStringLiteral("uninstall_fda_button"), {}, nullptr);
    connect(open, &QPushButton::clicked, this, [onConfirm = std::move(onConfirm)] {
        if (onConfirm) {
            onConfirm();
        }
    });
    setButtons(true, {reveal}, open);
}

} // namespace mosaro
