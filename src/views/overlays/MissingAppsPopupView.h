#pragma once

// Lists the installed application bundles the grid does not represent yet,
// lets the user tick some and hands the ticked ones to onAddSelected; a
// browse target picks any bundles in an open panel and hands them over at
// once. The popup never changes the grid itself. Built anew for every
// showing, which scans again from an empty selection.

#include "model/MosaroState.h"
#include "settings/OsxApp.h"
#include "views/overlays/PopupBaseView.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QScrollArea;

namespace mosaro {

class AppIconView;
class ReactiveLocalizedText;
class RoundedFrameButton;
class ScaleOpacityEffect;

class MissingAppsPopupView : public PopupBaseView {
    Q_OBJECT
public:
    using AddAction = std::function<void(const std::vector<OsxApp>&)>;

    // The tile grid's columns, each at least minimumWidth wide and flexible.
    struct Columns {
        int count = 6;
        int minimumWidth = 10;
        int spacing = 10;
    };
    static constexpr int rowSpacing = 15;
    static constexpr int maximumListHeight = 400;
    // Wider only when a language's texts need more.
    static constexpr int cardWidth = 600;
    static constexpr int maximumCardHeight = 700;
    // Not localised.
    static constexpr const char* openPanelTitle = "Select Applications to Add";

    MissingAppsPopupView(QWidget* parent, QPointer<MosaroState> database, AddAction onAddSelected,
                         Columns columns);

    // Detached copies of the tree's application items (pages and groups
    // alike) carrying only what the search needs: bundle id and path.
    static std::vector<AppPtr> gridApps(const RootPtr& root);
    // The installed applications (in catalogue order) that no grid item
    // stands for. An item with a path claims the bundle at that path when it
    // has the item's bundle id; an item without one claims one copy of its
    // application, copies taken in path order. folders: nothing for the
    // default application folders. Blocking; off the main thread.
    static std::vector<OsxApp> findMissingApps(const std::vector<AppPtr>& gridApps,
                                               const std::optional<QStringList>& folders = std::nullopt);
    // By title, case-insensitively in the user's locale; equal titles keep their order.
    static void sortByTitle(std::vector<OsxApp>& apps);
    // The normalised bundle path, or the bundle id for a record without a path.
    static QString selectionKey(const OsxApp& app);
    // The record of a bundle picked in the open panel, its path as given.
    static OsxApp browsedApp(const QString& path);

    const std::vector<OsxApp>& missingApps() const { return missingApps_; }
    const QSet<QString>& selectedMissingAppIds() const { return selected_; }
    bool isLoading() const { return isLoading_; }
    bool allSelected() const;

    // Scans again; runs when the popup comes on screen.
    void loadMissingApps();
    void toggleSelection(std::size_t index);
    void toggleSelectAll();
    void addSelectedApps();
    void cancel();
    void browseForApps();
    // ok: the panel was confirmed; paths in the panel's order.
    void addBrowsedApps(bool ok, const QStringList& paths);

    ReactiveLocalizedText* titleLabel() const { return title_; }
    // Shown only with entries and not loading.
    QAbstractButton* selectAllButton() const;
    ReactiveLocalizedText* selectAllText() const { return selectAllText_; }
    QWidget* loadingView() const { return loading_; }
    QWidget* emptyView() const { return empty_; }
    QScrollArea* listView() const { return list_; }
    const std::vector<AppIconView*>& tiles() const { return tiles_; }
    QAbstractButton* cancelTarget() const;
    QAbstractButton* browseTarget() const;
    // Shown only with entries.
    QAbstractButton* addTarget() const;
    ReactiveLocalizedText* addTargetText() const { return addText_; }
    // What the add target is drawn at once its animation ends.
    double addTargetOpacity() const;
    double addTargetScale() const;

signals:
    // The search result arrived and is shown.
    void missingAppsLoaded();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showResults(std::vector<OsxApp> apps, const QStringList& keys);
    void showContent();
    void selectionChanged();
    void loadVisibleIcons();
    void fitCardWidth();

    QPointer<MosaroState> database_;
    AddAction onAddSelected_;
    Columns columns_;
    QSet<QString> selected_;
    std::vector<OsxApp> missingApps_;
    QStringList keys_;
    bool isLoading_ = true;
    bool loadRequested_ = false;
    bool faceAll_ = false;

    QWidget* card_;
    ReactiveLocalizedText* title_;
    RoundedFrameButton* selectAll_;
    QWidget* selectAllFace_;
    QLabel* selectAllSymbol_;
    ReactiveLocalizedText* selectAllText_;
    QWidget* loading_;
    QWidget* empty_;
    QScrollArea* list_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    std::vector<AppIconView*> tiles_;
    RoundedFrameButton* cancel_;
    RoundedFrameButton* browse_;
    RoundedFrameButton* add_;
    ReactiveLocalizedText* addText_;
    ScaleOpacityEffect* addLook_;
};

} // namespace mosaro
