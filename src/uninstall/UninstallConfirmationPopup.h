#pragma once

// The confirmation of an uninstall plan: what goes to the Trash, what stays
// and why, and the associated data the user may tick, group by group, with
// its sizes once they are known. Nothing is ticked when it opens.

#include "uninstall/DataSelectionCheckbox.h"
#include "uninstall/UninstallAppsAction.h"
#include "uninstall/UninstallPopupFrame.h"

#include <QMap>
#include <QSet>

#include <functional>

namespace mosaro {

class UninstallConfirmationPopup : public UninstallPopupFrame {
    Q_OBJECT
public:
    static constexpr int cardWidth = 560;

    UninstallConfirmationPopup(QWidget* parent, UninstallAppsAction::Plan plan,
                               std::function<void(const QStringList&)> onConfirm,
                               std::function<void()> onCancel);

    const UninstallAppsAction::Plan& plan() const { return plan_; }
    const QSet<QString>& selectedGroupKeys() const { return selectedGroupKeys_; }
    const QMap<QString, qint64>& groupByteCounts() const { return groupByteCounts_; }
    // Replaces every size at once.
    void setGroupByteCounts(const QMap<QString, qint64>& counts);

    DataCheckboxState allDataState() const;
    void toggleAllData();
    void toggleGroup(const QString& titleKey);
    std::optional<QString> totalSizeText() const;
    QStringList selectedDataURLs() const;

    DataSelectionCheckbox* allDataCheckbox() const { return allData_; }
    DataSelectionCheckbox* groupCheckbox(const QString& titleKey) const {
        return groupBoxes_.value(titleKey);
    }

private:
    void refreshCheckboxes();
    std::optional<QString> groupSizeText(const QString& titleKey) const;

    UninstallAppsAction::Plan plan_;
    std::function<void(const QStringList&)> onConfirm_;
    QSet<QString> selectedGroupKeys_;
    QMap<QString, qint64> groupByteCounts_;
    DataSelectionCheckbox* allData_ = nullptr;
    QMap<QString, DataSelectionCheckbox*> groupBoxes_;
};

} // namespace mosaro
