/*
 * Fills an UninstallPopupFrame with a message, a scrollable list and a confirm button. Whether the
 * request has candidates decides the wording, the list's content and the button text together.
 * Cancel is handed to the base frame, and confirm is connected here.
 */
#include "uninstall/PrivilegedUninstallPopup.h"

#include "settings/ReactiveLocalizedText.h"

#include <QFontDatabase>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace mosaro {

PrivilegedUninstallPopup::PrivilegedUninstallPopup(QWidget* parent, const PrivilegedUninstallRequest& request,
                                                   std::function<void()> onConfirm,
                                                   std::function<void()> onCancel)
    : UninstallPopupFrame(parent, cardWidth, QStringLiteral("uninstall_authorization_title"),
                          std::move(onCancel)) {
    setObjectName(QStringLiteral("privileged_uninstall_popup"));
    // Applications take precedence: if there is even one, the data paths in the request are not
    // listed.
    const bool hasApplications = !request.candidates.empty();
    auto* message =
        new ReactiveLocalizedText(hasApplications ? QStringLiteral("uninstall_authorization_message")
                                                  : QStringLiteral("uninstall_data_authorization_message"),
                                  {});
    message->setWordWrap(true);
    setTextTone(message, TextTone::secondary);
    addContent(message);

    QStringList lines;
    QWidget* list = nullptr;
    if (hasApplications) {
        for (const auto& candidate : request.candidates) {
            lines << candidate.title;
        }
        list = makeBulletList(lines, 6);
    } else {
        for (const QString& url : request.associatedDataURLs) {
            // Paths are shown in the form that UninstallFlow::abbreviatedPath gives; the request
            // keeps the full ones.
            lines << UninstallFlow::abbreviatedPath(url);
        }
        const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        list = makeBulletList(lines, 6, &mono);
    }
    // The same name for both kinds of list, so a lookup need not know which one was built.
    list->setObjectName(QStringLiteral("uninstall_authorization_list"));
    addContent(makeScrollArea(list, 260));

    // Only the application text takes an argument, the number of candidates.
    QPushButton* confirm =
        hasApplications ? makeButton(QStringLiteral("uninstall_authorization_button"),
                                     {qint64(request.candidates.size())}, nullptr)
                        : makeButton(QStringLiteral("uninstall_data_authorization_button"), {}, nullptr);
    connect(confirm, &QPushButton::clicked, this, [onConfirm = std::move(onConfirm)] {
        // The callback may be empty, and calling it then would throw.
        if (onConfirm) {
            onConfirm();
        }
    });
    setButtons(true, {}, confirm);
}

} // namespace mosaro
