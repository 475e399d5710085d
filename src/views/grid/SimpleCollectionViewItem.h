#pragma once

// The cell of one grid item: its icon with the title underneath and a
// highlight plate behind both, all painted. Hover and press scale the icon;
// a click opens the item on release (never in edit mode, never after a move
// of more than 3 points); Command-click enters edit mode with the item
// selected; a click on the title renames when the page offers renaming.
// Application icons are loaded off the main thread and cached in the node;
// a group shows a folder icon of its first nine applications. A right click
// opens the item's context menu.

#include "model/MosaroNode.h"
#include "views/grid/CollectionViewCell.h"
#include "views/grid/PreparedPixmaps.h"
#include "views/grid/TitleImage.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QtWidgets/QApplication>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QVariantAnimation;

namespace mosaro {

class LaunchpadGroup;
class MosaroState;

class SimpleCollectionViewItem : public CollectionViewCell {
public:
    static constexpr const char* identifier = "SimpleItem";
    static constexpr double dragTolerance = 3;
    static constexpr double plateCornerRadius = 14;

    // The plate's look: a vertical gradient with an optional border.
    struct HighlightLook {
        bool visible = false;
        QColor top;
        QColor bottom;
        QColor border;
        double borderWidth = 0;
    };

    SimpleCollectionViewItem();
    // In memory mode the node's large icon goes 10 s after its cell.
    ~SimpleCollectionViewItem() override;

    ItemPtr itemData;
    std::function<void(const ItemPtr&)> onTap;
    std::function<void(const ItemPtr&)> onRename;
    QPointer<MosaroState> appState;
    double iconSize = 80;
    bool isDragTarget = false;
    bool isItemSelected = false;
    bool isMouseHovering = false;
    bool isDragging = false;
    QPointF initialMousePosition;

    // Clears the marks and hover, then shows itemData.
    void configure();
    void updateContent();
    void updateHighlight();
    // Frames the icon and the title inside the cell.
    void layoutSubviews();
    // The same frames for a cell of that size, under the settings as they stand.
    static QRectF iconFrameIn(QSizeF cell);
    static QRectF titleFrameIn(QSizeF cell);
    // What cells of that size draw of items that can be made before their
    // first frame: the scaled application icons and the title images (in
    // the colour given, else the settings' label colour).
    static std::vector<PreparedPixmaps::Job> preparation(const std::vector<ItemPtr>& items, QSizeF cell,
                                                         qreal devicePixelRatio,
                                                         const QColor& titleColour = QColor());
    // The titles' colour in a rectangle of a view: the user's label colour
    // when one is set, else the label colour for what lies beneath.
    static QColor titleColour(const QWidget* view, const QRectF& rect);
    QRectF highlightFrame() const;
    const HighlightLook& highlightLook() const { return look_; }
    QRectF iconFrame() const { return iconFrame_; }
    QRectF titleFrame() const { return titleFrame_; }
    bool isTitleShown() const;
    void animateIconScale(double scale);
    double iconScale() const { return iconScale_; }
    double targetIconScale() const { return targetIconScale_; }
    // The image in the icon's place: the icon, a placeholder, or null (transparent).
    const QImage& shownIcon() const { return shownIcon_; }
    QImage placeholderIcon() const;
    static QImage makeFolderIcon(const LaunchpadGroup& group);

    QRectF paintBounds() const override;
    void layoutCell() override;
    void paint(QPainter& painter) override;
    // The icon at its resting size and the title; no plate.
    void paintDragImage(QPainter& painter) override;
    void mousePressed(QMouseEvent* event) override;
    void mouseDragged(QMouseEvent* event) override;
    void mouseReleased(QMouseEvent* event) override;
    void rightMousePressed(QMouseEvent* event) override;
    void dragSessionEnded() override;
    void mouseEntered() override;
    void mouseExited() override;
    QString accessibleName() const override;
    QString accessibleIdentifier() const override;
    bool isContentReady() const override;

    // The context menu as the state stands now (owned by the caller), null
    // without an item. The menu's commands follow; each reads the ids again.
    QMenu* makeContextMenu(QWidget* parent = nullptr);
    void showInMosaro();
    void showInFinder();
    void groupItems();
    void moveItemsToGroup(QAction* sender);
    void moveItemsToPage(QAction* sender);
    void moveItemsToNewPage();
    void uninstallItems();
    void removeItem();

private:
    // The selection when there is one, else this item.
    QList<qint64> menuItemIds() const;
    bool isEditMode() const;
    void loadIcon(const AppPtr& app);
    void loadFolderIcon(const std::shared_ptr<LaunchpadGroup>& group);
    void persistIconInBackground(const AppPtr& app);
    void setShownIcon(const QImage& image);
    QPointF toCell(QPointF viewPoint) const;
    void paintIcon(QPainter& painter, double scale);
    void paintTitle(QPainter& painter);
    qreal devicePixelRatio() const;

    QImage shownIcon_;
    QPixmap scaledIcon_;
    qint64 scaledIconKey_ = 0;
    QPixmap titleImage_; // of this text in this style
    QString titleImageText_;
    TitleImage::Style titleImageStyle_;
    HighlightLook look_;
    QRectF iconFrame_;
    QRectF titleFrame_;
    QRectF lastBounds_;
    double iconScale_ = 1;
    double targetIconScale_ = 1;
    std::unique_ptr<QVariantAnimation> scaleAnimation_;
    bool pressOnTitle_ = false;
};

} // namespace mosaro
