/*
 * Shows and operates one cell of a grid page, an application or a group. configure() clears what
 * an earlier item left behind, updateContent() sets the frames and starts the icon's loading, and
 * paint() draws the highlight plate, the icon and the title from cached pixmaps. Presses and
 * releases become taps, renames, drags or the switch to edit mode, and a right press opens a menu
 * whose commands mostly go to the state's ActionManager. Icons can arrive late, so their callbacks
 * check that the view still exists and that itemData is still the item they were started for.
 */
#include "views/grid/SimpleCollectionViewItem.h"

#include "actions/ActionManager.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/Appearance.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"
#include "views/grid/CollectionView.h"
#include "views/grid/IconLoader.h"
#include "views/grid/ItemContextMenu.h"
#include "views/grid/PassthroughCollectionView.h"
#include "views/grid/ScaledIconCache.h"
#include "views/grid/TitleImage.h"
#include "views/overlays/LabelGround.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace mosaro {
namespace {

constexpr int folderSide = 192;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor systemOrange() {
    return Appearance::isDark() ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

// The first nine applications of a group, page by page (groups skipped).
std::vector<AppPtr> folderChildren(const LaunchpadGroup& group) {
    std::vector<AppPtr> apps;
    for (const PagePtr& page : group.pages) {
        for (const ItemPtr& item : page->items) {
            if (item->kind() == NodeKind::app) {
                apps.push_back(std::static_pointer_cast<MosaroAppNode>(item));
                // Stops in the middle of a page once the 3 by 3 grid of the folder icon is full.
                if (apps.size() == 9) {
                    return apps;
                }
            }
        }
    }
    return apps;
}

} // namespace

SimpleCollectionViewItem::SimpleCollectionViewItem() : CollectionViewCell(QString::fromLatin1(identifier)) {}

SimpleCollectionViewItem::~SimpleCollectionViewItem() {
    if (itemData && itemData->kind() == NodeKind::app &&
        Configuration::shared().optimizationMode() == OptimizationMode::memory) {
        auto app = std::static_pointer_cast<MosaroAppNode>(itemData);
        // The closure holds the node and not the cell, which is gone by the time it runs. Another
        // cell showing the same app keeps its picture, as shownIcon_ is its own shared copy.
        MainQueue::asyncAfter(10.0, [app] { app->iconCache = QImage(); });
    }
}

bool SimpleCollectionViewItem::isEditMode() const {
    return appState && appState->isEditMode();
}

qreal SimpleCollectionViewItem::devicePixelRatio() const {
    return collectionView() ? collectionView()->devicePixelRatioF() : 1.0;
}

QPointF SimpleCollectionViewItem::toCell(QPointF viewPoint) const {
    const double offset = collectionView() ? collectionView()->contentOffsetX() : 0;
    // Mouse points are in the view's coordinates, and a swipe shifts the drawn cell by the content
    // offset. With the cell at x = 100 and an offset of 9, a press at x = 120 is at 11 inside the
    // cell.
    return viewPoint - frame().topLeft() - QPointF(offset, 0);
}

// ---------------------------------------------------------------- content

void SimpleCollectionViewItem::configure() {
    // Marks left from before must not show on the new item. The highlight is rebuilt only if there
    // was one, as there is nothing to hide otherwise.
    const bool hadMark = isDragTarget || isItemSelected;
    isDragTarget = false;
    isItemSelected = false;
    if (hadMark) {
        updateHighlight();
    }
    isMouseHovering = false;
    // Stopped before the scale is set, or a running animation would write its next value over the
    // 1.
    if (scaleAnimation_) {
        scaleAnimation_->stop();
    }
    iconScale_ = targetIconScale_ = 1;
    updateContent();
}

void SimpleCollectionViewItem::updateContent() {
    if (!itemData) {
        return;
    }
    // Frames come first, since the placeholder takes its size from iconFrame_. layoutCell() skips
    // an unchanged size, so this call is also what picks up a changed label setting.
    layoutSubviews();
    if (itemData->kind() == NodeKind::app) {
        loadIcon(std::static_pointer_cast<MosaroAppNode>(itemData));
    } else if (itemData->kind() == NodeKind::group) {
        loadFolderIcon(std::static_pointer_cast<LaunchpadGroup>(itemData));
    }
    setNeedsDisplay();
}

QString SimpleCollectionViewItem::accessibleName() const {
    return itemData ? itemData->title : QString();
}

QString SimpleCollectionViewItem::accessibleIdentifier() const {
    return itemData ? QStringLiteral("app_item_") + QString::number(itemData->id) : QString();
}

bool SimpleCollectionViewItem::isContentReady() const {
    // The one case not ready is an app with a bundle id whose icon has not come yet. A failed load
    // ends it too, because the placeholder then counts as the shown icon.
    if (!shownIcon_.isNull() || !itemData || itemData->kind() != NodeKind::app) {
        return true;
    }
    const auto& bundleId = static_cast<const MosaroAppNode&>(*itemData).bundleId;
    return !bundleId || bundleId->isEmpty(); // nothing to load
}

bool SimpleCollectionViewItem::isTitleShown() const {
    return Configuration::shared().showAppLabels();
}

void SimpleCollectionViewItem::layoutCell() {
    const QRectF bounds(QPointF(0, 0), frame().size());
    // Compared from a zero origin, so a cell that merely moves keeps its frames.
    if (bounds != lastBounds_) {
        lastBounds_ = bounds;
        iconSize = bounds.width(); // a cell is as wide as the layout's icons
        layoutSubviews();
    }
}

void SimpleCollectionViewItem::layoutSubviews() {
    iconFrame_ = iconFrameIn(frame().size());
    titleFrame_ = titleFrameIn(frame().size());
}

// Measured from the top: the icon above a label band at the bottom.
QRectF SimpleCollectionViewItem::iconFrameIn(QSizeF cell) {
    const Configuration& config = Configuration::shared();
    const double W = cell.width();
    const double H = cell.height();
    // With labels, 2 points stay free at the top and at the bottom. A cell of 100 x 130 with a
    // label height of 20 gives an icon frame 106 high, from 2 to 108, which is where
    // titleFrameIn() starts the title: 130 - 2 - 20 = 108.
    return config.showAppLabels() ? QRectF(0, 2, W, H - config.labelHeight() - 4) : QRectF(0, 0, W, H);
}

QRectF SimpleCollectionViewItem::titleFrameIn(QSizeF cell) {
    const double L = Configuration::shared().labelHeight();
    // The title reaches 8 points beyond the cell on both sides, which paintBounds() has to cover.
    return QRectF(-8, cell.height() - 2 - L, cell.width() + 16, L);
}

// Gathers the work that paint() would otherwise do at the first draw. Cell size, pixel ratio and
// title colour must match those of the cells, as they decide which pixmaps are looked up later.
// Groups yield a title but no icon job, and so does an app whose icon is not loaded, because
// ScaledIconCache::job() refuses a null image.
std::vector<PreparedPixmaps::Job> SimpleCollectionViewItem::preparation(const std::vector<ItemPtr>& items,
                                                                        QSizeF cell, qreal devicePixelRatio,
                                                                        const QColor& titleColour) {
    std::vector<PreparedPixmaps::Job> jobs;
    const QSizeF iconFrame = iconFrameIn(cell).size();
    const QRectF titleFrame = titleFrameIn(cell);
    const bool titles = Configuration::shared().showAppLabels() && !titleFrame.isEmpty();
    // An invalid colour means that the caller gave none, so the choice is left to the style.
    const TitleImage::Style titleStyle =
        titleColour.isValid() ? TitleImage::Style::current(titleFrame.size(), devicePixelRatio, titleColour)
                              : TitleImage::Style::current(titleFrame.size(), devicePixelRatio);
    // Worked out once and handed to each title, since they all share one style.
    const QString titleTag = titleStyle.tag();
    // Icons first, then titles: jobs of one kind side by side share the cores
    // better than a mix.
    for (const ItemPtr& item : items) {
        if (item && item->kind() == NodeKind::app) {
            const QImage& icon = static_cast<const MosaroAppNode&>(*item).iconCache;
            if (auto job = ScaledIconCache::job(icon, iconFrame, devicePixelRatio)) {
                jobs.push_back(std::move(*job));
            }
        }
    }
    for (const ItemPtr& item : items) {
        if (item && titles && !item->title.isEmpty()) {
            const TitleImage title(item->title, titleStyle, titleTag);
            if (!PreparedPixmaps::contains(title.key())) {
                jobs.push_back(title.job());
            }
        }
    }
    return jobs;
}

// The rectangle is in the view's coordinates, not the cell's; paintTitle() converts its frame
// before asking.
QColor SimpleCollectionViewItem::titleColour(const QWidget* view, const QRectF& rect) {
    const Configuration& config = Configuration::shared();
    return config.useCustomLabelColor() ? config.appLabelColor() : LabelGround::labelColorUnder(view, rect);
}

QRectF SimpleCollectionViewItem::highlightFrame() const {
    const double W = frame().width();
    const double H = frame().height();
    // The plate is tighter in edit mode: around a cell of 100 x 130 it measures 112 x 126,
    // otherwise 132 x 146.
    return isEditMode() ? QRectF(-6, 2, W + 12, H - 4) : QRectF(-16, -8, W + 32, H + 16);
}

QRectF SimpleCollectionViewItem::paintBounds() const {
    const double W = frame().width();
    const double H = frame().height();
    // The larger of the two plates, whatever the mode, so a repaint after a mode change also
    // covers the plate drawn before it. It has to grow along with highlightFrame().
    return QRectF(-16, -8, W + 32, H + 16);
}

void SimpleCollectionViewItem::updateHighlight() {
    HighlightLook look;
    // The order of the tests is the priority: a drop target hides the look of a selection, and a
    // selection looks different in edit mode.
    if (isDragTarget) {
        const QColor accent = QApplication::palette().color(QPalette::Highlight);
        look = {true, withAlpha(accent, 0.26), withAlpha(accent, 0.1), withAlpha(accent, 0.75), 1.5};
    } else if (isItemSelected && isEditMode()) {
        if (!Appearance::isDark()) {
            const QColor orangeRed = QColor::fromRgbF(0.82f, 0.28f, 0.0f);
            look = {true, withAlpha(orangeRed, 0.42), withAlpha(orangeRed, 0.2), withAlpha(orangeRed, 0.95),
                    2.5};
        } else {
            const QColor orange = systemOrange();
            look = {true, withAlpha(orange, 0.3), withAlpha(orange, 0.12), withAlpha(orange, 0.95), 1.5};
        }
    } else if (isItemSelected) {
        // A border width of 0 keeps paint() from stroking, so the colour carried over from the
        // last look is not seen.
        look = {true, QColor::fromRgbF(0, 0, 0, 0.34f), QColor::fromRgbF(0, 0, 0, 0.2f), look_.border, 0};
    } else {
        look = look_;
        look.visible = false;
    }
    look_ = look;
    setNeedsDisplay();
}

// ---------------------------------------------------------------- icons

void SimpleCollectionViewItem::setShownIcon(const QImage& image) {
    shownIcon_ = image;
    // The scaled copy belongs to the previous image; without it paintIcon() fetches a new one at
    // the next draw.
    scaledIcon_ = QPixmap();
    scaledIconKey_ = 0;
    setNeedsDisplay();
}

// Takes the first source that has the icon: the node itself, then the database, read at once, then
// the loader, which answers through a callback. An app without a bundle id stays transparent
// unless its node already holds an icon.
void SimpleCollectionViewItem::loadIcon(const AppPtr& app) {
    if (!app->iconCache.isNull()) {
        setShownIcon(app->iconCache);
        return;
    }
    setShownIcon(QImage()); // transparent until the icon is there
    if (!app->bundleId || app->bundleId->isEmpty()) {
        return;
    }
    // A stored icon is small to read: drawn at once, never transparent first.
    if (std::shared_ptr<LaunchpadDB> db = appState ? appState->db() : nullptr;
        db && IconLoader::shared().loadStored(app, db.get())) {
        setShownIcon(app->iconCache);
        return;
    }
    // The callback holds the cell as a bare pointer and takes the view's life for the cell's, so
    // the view must be tested before self is touched. A cell that has no view at this point
    // ignores the answer.
    QPointer<CollectionView> view(collectionView());
    SimpleCollectionViewItem* self = this;
    IconLoader::shared().load(app, appState ? appState->db() : nullptr, [view, self, app](bool loaded) {
        if (!view) {
            return; // the cell went with its view
        }
        // Stored even if the cell shows another item by now, because the icon belongs to the app
        // and not to the cell.
        if (loaded) {
            self->persistIconInBackground(app);
        }
        if (self->itemData == app) {
            self->setShownIcon(loaded ? app->iconCache : self->placeholderIcon());
        }
    });
}

void SimpleCollectionViewItem::loadFolderIcon(const std::shared_ptr<LaunchpadGroup>& group) {
    // Drawn at once with grey squares for the icons not loaded yet, then drawn anew as each of
    // them arrives. A child that fails to load keeps its grey square.
    setShownIcon(makeFolderIcon(*group));
    QPointer<CollectionView> view(collectionView());
    SimpleCollectionViewItem* self = this;
    for (const AppPtr& child : folderChildren(*group)) {
        if (!child->iconCache.isNull() || !child->bundleId || child->bundleId->isEmpty()) {
            continue;
        }
        IconLoader::shared().load(child, appState ? appState->db() : nullptr,
                                  [view, self, group](bool loaded) {
                                      // Compared with the group the load was started for, so a
                                      // late icon cannot put this folder's picture on another
                                      // item.
                                      if (view && loaded && self->itemData == group) {
                                          self->setShownIcon(makeFolderIcon(*group));
                                      }
                                  });
    }
}

void SimpleCollectionViewItem::persistIconInBackground(const AppPtr& app) {
    if (!appState) {
        return;
    }
    // The shared pointer goes into the task and keeps the database open to it even if the state
    // lets go of its own.
    std::shared_ptr<LaunchpadDB> db = appState->db();
    if (!db) {
        return;
    }
    // The icons as they are now; the node itself stays on the main thread.
    LaunchpadDB::IconEntry entry{app->id, app->uuid, app->title, app->iconCache, app->smallIconCache};
    GlobalQueue::async(
        [db, entry] {
            try {
                // An icon already stored under this uuid is left as it is. A failed write ends in
                // the log and does not touch the icon on screen.
                if (!db->cachedIconData(entry.uuid)) {
                    db->persistIcons(entry);
                }
            } catch (const std::exception& e) {
                qCCritical(MosaroLogger::database(), "Failed to persist icon for app %s: %s",
                           qUtf8Printable(entry.title), e.what());
            }
        },
        QualityOfService::Utility);
}

QImage SimpleCollectionViewItem::placeholderIcon() const {
    // Before the first layout iconFrame_ is empty and iconSize stands in for it. A frame of 100 x
    // 106 gives 100 pixels, one of 40 is raised to 64 and one of 200 is cut to 128; paintIcon()
    // then scales the result into the frame.
    double side = iconFrame_.isEmpty() ? iconSize : std::min(iconFrame_.width(), iconFrame_.height());
    side = std::clamp(side, 64.0, 128.0);
    const int px = int(std::round(side));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f));
    painter.drawRoundedRect(QRectF(0, 0, px, px), 10, 10);
    return image;
}

QImage SimpleCollectionViewItem::makeFolderIcon(const LaunchpadGroup& group) {
    // Always drawn at this fixed size and scaled later like any other icon. Each call yields a new
    // image with a new cache key, so a redrawn folder never picks up the scaled copy of an earlier
    // one.
    QImage image(folderSide, folderSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const Configuration& config = Configuration::shared();
    // The plate is centred: 19.2 + 153.6 + 19.2 = 192. These numbers and the positions of the
    // children below are written for folderSide and have to change with it.
    const QRectF plateRect(19.2, 19.2, 153.6, 153.6);
    QPainterPath plate;
    plate.addRoundedRect(plateRect, 43.008, 43.008);
    const QColor fill = withAlpha(config.effectiveGroupColor(), config.effectiveGroupOpacity());

    if (config.groupBackgroundStyle() == GroupBackgroundStyle::liquidGlass) {
        // A soft shadow one point below: the plate's outline widened in steps.
        for (int step = 4; step >= 1; --step) {
            QPainterPathStroker stroker;
            // A stroke lies half outside its outline, so widths of 8, 6, 4 and 2 reach 4, 3, 2 and
            // 1 pixels out. The layers, each with an opacity of 0.075, add up near the plate and
            // thin out away from it.
            stroker.setWidth(step * 2);
            painter.fillPath(stroker.createStroke(plate).united(plate).translated(0, 1),
                             QColor::fromRgbF(0, 0, 0, 0.3f / 4));
        }
        painter.fillPath(plate, fill);
        QLinearGradient sheen(plateRect.bottomLeft(), plateRect.topRight()); // 45 degrees
        sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.05f));
        sheen.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.05f));
        sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.1f));
        painter.fillPath(plate, sheen);
        // The outline is turned into a path of its own, which is then filled with a gradient
        // fading from the top left corner to the bottom right.
        QPainterPathStroker rimStroker;
        rimStroker.setWidth(0.75);
        QLinearGradient rim(plateRect.topLeft(), plateRect.bottomRight());
        rim.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.45f));
        rim.setColorAt(0.55, QColor::fromRgbF(1, 1, 1, 0.12f));
        rim.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.02f));
        painter.fillPath(rimStroker.createStroke(plate), rim);
    } else {
        painter.fillPath(plate, fill);
    }

    const std::vector<AppPtr> children = folderChildren(group);
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Filled row by row: child 5 goes to column 2 of row 1.
        const int column = int(i % 3);
        const int row = int(i / 3);
        // Placed from the bottom edge up: the first child sits top left.
        const double x = std::round(36.2 + 42 * column);
        // The columns start at 36, 78 and 120. Row 0 lies 120 above the bottom, so its top is at
        // 192 - 120 - 35 = 37; row 2 lies at 36, which puts its top at 121.
        const double yFromBottom = std::round(36.2 + 42 * (2 - row));
        const QRectF square(x, folderSide - yFromBottom - 35, 35, 35);
        const QImage& icon = children[i]->iconCache;
        if (!icon.isNull()) {
            painter.drawImage(square, icon);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(0.33f, 0.33f, 0.33f, 0.5f));
            painter.drawRoundedRect(square, 3, 3);
        }
    }
    return image;
}

// ---------------------------------------------------------------- painting

void SimpleCollectionViewItem::paint(QPainter& painter) {
    if (look_.visible) {
        const QRectF plateRect = highlightFrame();
        QPainterPath path;
        path.addRoundedRect(plateRect, plateCornerRadius, plateCornerRadius);
        QLinearGradient gradient(plateRect.topLeft(), plateRect.bottomLeft());
        gradient.setColorAt(0, look_.top);
        gradient.setColorAt(1, look_.bottom);
        painter.fillPath(path, gradient);
        if (look_.borderWidth > 0) {
            // A pen covers half its width on either side of the path, so the path moves in by that
            // half to keep the border inside the plate: 0.75 for a width of 1.5. The corner radius
            // shrinks by the same amount, which keeps both curves parallel.
            const double inset = look_.borderWidth / 2;
            QPainterPath border;
            border.addRoundedRect(plateRect.adjusted(inset, inset, -inset, -inset), plateCornerRadius - inset,
                                  plateCornerRadius - inset);
            painter.strokePath(border, QPen(look_.border, look_.borderWidth));
        }
    }
    paintIcon(painter, iconScale_);
    if (isTitleShown()) {
        paintTitle(painter);
    }
}

void SimpleCollectionViewItem::paintDragImage(QPainter& painter) {
    // Full size whatever iconScale_ says, since the press that began the drag has started to
    // shrink the icon. The highlight plate is left out.
    paintIcon(painter, 1.0);
    if (isTitleShown()) {
        paintTitle(painter);
    }
}

void SimpleCollectionViewItem::paintIcon(QPainter& painter, double scale) {
    if (shownIcon_.isNull() || iconFrame_.isEmpty()) {
        return;
    }
    // Proportionally scaled into the icon's frame, centred.
    const QSizeF fitted = QSizeF(shownIcon_.size()).scaled(iconFrame_.size(), Qt::KeepAspectRatio);
    const QRectF target(iconFrame_.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    const qreal dpr = devicePixelRatio();
    // Uses the same image size, frame and ratio as the job made in preparation(); a difference
    // here would miss the prepared pixmap and scale the icon while drawing.
    const QSize pixels = ScaledIconCache::fittedPixels(shownIcon_.size(), iconFrame_.size(), dpr);
    // Mixes the image's identity with the pixel size, so a new icon, a resized cell or a screen
    // with another ratio makes the cell fetch again.
    const qint64 key =
        shownIcon_.cacheKey() ^ (qint64(pixels.width()) << 40) ^ (qint64(pixels.height()) << 52);
    if (scaledIcon_.isNull() || scaledIconKey_ != key) {
        scaledIcon_ = ScaledIconCache::pixmap(shownIcon_, pixels);
        if (scaledIcon_.devicePixelRatio() != dpr) {
            // The pixmap is measured in device pixels, and the ratio tells Qt its size in points:
            // 160 pixels at ratio 2 cover 80. Setting it detaches this copy, so the shared one in
            // the cache stays unchanged.
            scaledIcon_.setDevicePixelRatio(dpr);
        }
        scaledIconKey_ = key;
    }
    if (scale == 1.0) {
        painter.drawPixmap(target.topLeft(), scaledIcon_);
        return;
    }
    painter.save();
    // Moves the frame's centre to the origin, scales and moves back, so the icon grows and shrinks
    // about its middle and not towards a corner.
    painter.translate(iconFrame_.center());
    painter.scale(scale, scale);
    painter.translate(-iconFrame_.center());
    painter.drawPixmap(target.topLeft(), scaledIcon_);
    painter.restore();
}

void SimpleCollectionViewItem::paintTitle(QPainter& painter) {
    if (!itemData || itemData->title.isEmpty() || titleFrame_.isEmpty()) {
        return;
    }
    // Judged by what lies beneath this title: a picture may be light in one
    // part and dark in another.
    const double offset = collectionView() ? collectionView()->contentOffsetX() : 0;
    // Includes the content offset, so that during a swipe the colour is judged where the title is
    // really drawn.
    const QRectF inView = titleFrame_.translated(frame().topLeft() + QPointF(offset, 0));
    const TitleImage::Style style = TitleImage::Style::current(titleFrame_.size(), devicePixelRatio(),
                                                               titleColour(collectionView(), inView));
    // The cell keeps its last title image and goes back to TitleImage when the text or the style
    // has changed.
    if (titleImage_.isNull() || style != titleImageStyle_ || itemData->title != titleImageText_) {
        titleImage_ = TitleImage(itemData->title, style).pixmap();
        titleImageStyle_ = style;
        titleImageText_ = itemData->title;
    }
    painter.drawPixmap(titleFrame_.topLeft(), titleImage_);
}

void SimpleCollectionViewItem::animateIconScale(double scale) {
    targetIconScale_ = scale;
    if (!scaleAnimation_) {
        scaleAnimation_ = std::make_unique<QVariantAnimation>();
        scaleAnimation_->setDuration(150);
        scaleAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
        // The bare this is sound because the cell owns the animation, which therefore ends with
        // it.
        QObject::connect(scaleAnimation_.get(), &QVariantAnimation::valueChanged,
                         [this](const QVariant& value) {
                             iconScale_ = value.toDouble();
                             setNeedsDisplay();
                         });
    }
    scaleAnimation_->stop();
    // Starts from the scale now shown, not from the last target: a release while the icon is at
    // 0.97 goes on from 0.97 without a jump.
    scaleAnimation_->setStartValue(iconScale_);
    scaleAnimation_->setEndValue(scale);
    scaleAnimation_->start();
}

// ---------------------------------------------------------------- mouse

void SimpleCollectionViewItem::mouseEntered() {
    if (appState && !isEditMode()) {
        isMouseHovering = true;
        animateIconScale(1.05);
    }
}

void SimpleCollectionViewItem::mouseExited() {
    // Not tied to the mode, unlike entering: a cell that was enlarged before edit mode began must
    // still return to its normal size.
    isMouseHovering = false;
    animateIconScale(1.0);
}

void SimpleCollectionViewItem::mousePressed(QMouseEvent* event) {
    isDragging = false;
    initialMousePosition = event->position();
    // Remembered for the release, as a rename needs both ends of the click on the title.
    pressOnTitle_ = isTitleShown() && titleFrame_.contains(toCell(event->position()));
    animateIconScale(0.95);
    const bool edit = isEditMode();
    // On macOS Qt reports the Command key as ControlModifier.
    if (!edit && (event->modifiers() & Qt::ControlModifier) && itemData && appState) {
        // Command-click: edit mode with exactly this item selected.
        appState->setSelectedItemIds({itemData->id});
        if (!isItemSelected) {
            isItemSelected = true;
            updateHighlight();
        }
        if (collectionView()) {
            collectionView()->allowsMultipleSelection = true;
        }
        // Switched on last, so that whatever reacts to the new mode finds the selection already in
        // place. The press is not passed to the base class, which ends its handling here.
        appState->setIsEditMode(true);
        return;
    }
    // A release does not tap in edit mode, so this press with Alt is how a group gets its tap
    // there.
    if (edit && (event->modifiers() & Qt::AltModifier) && itemData && itemData->kind() == NodeKind::group) {
        if (onTap) {
            const ItemPtr item = itemData;
            onTap(item);
        }
        return;
    }
    CollectionViewCell::mousePressed(event);
}

void SimpleCollectionViewItem::mouseDragged(QMouseEvent* event) {
    const QPointF moved = event->position() - initialMousePosition;
    // Either axis is enough, and the flag stays set until the release: a pointer that returns to
    // where it started still ends a drag, not a click.
    if (std::abs(moved.x()) > dragTolerance || std::abs(moved.y()) > dragTolerance) {
        isDragging = true;
    }
    CollectionViewCell::mouseDragged(event);
}

void SimpleCollectionViewItem::mouseReleased(QMouseEvent* event) {
    CollectionViewCell::mouseReleased(event);
    animateIconScale(isMouseHovering ? 1.05 : 1.0);
    // Everything needed is copied and the press state reset before a callback runs, since a rename
    // or a tap may give this cell another item or remove it. The callbacks are copied below for
    // the same reason.
    const ItemPtr item = itemData;
    const bool wasDrag = isDragging;
    const bool onTitle = pressOnTitle_ && titleFrame_.contains(toCell(event->position()));
    isDragging = false;
    pressOnTitle_ = false;
    initialMousePosition = QPointF();
    if (wasDrag || !item) {
        return;
    }
    // The title comes before the tap, and in edit mode too. Without a rename callback a click on
    // it counts as a click on the item.
    if (onTitle && onRename) {
        auto rename = onRename;
        rename(item);
        return;
    }
    // A Command-click has switched edit mode on during its press, so its release does not tap as
    // well.
    if (!isEditMode() && onTap) {
        auto tap = onTap;
        tap(item);
    }
}

void SimpleCollectionViewItem::dragSessionEnded() {
    // The same reset as after a release, but without a rename or a tap. The icon returns to 1 even
    // if the pointer is still over the cell.
    isDragging = false;
    pressOnTitle_ = false;
    initialMousePosition = QPointF();
    animateIconScale(1.0);
}

void SimpleCollectionViewItem::rightMousePressed(QMouseEvent* event) {
    if (!itemData) {
        return;
    }
    // The commands act on the state's selection when there is one, so a menu on an item outside it
    // would change other items than the one clicked.
    if (isEditMode() && appState && !appState->selectedItemIds().isEmpty() &&
        !appState->selectedItemIds().contains(itemData->id)) {
        return;
    }
    // The view's own rule: in edit mode only an item of its selection, or any with none.
    if (auto* view = qobject_cast<PassthroughCollectionView*>(collectionView());
        view && view->isEditMode && !view->selectionIndexes().empty() &&
        !view->selectionIndexes().count(index())) {
        return;
    }
    QMenu* menu = makeContextMenu(collectionView());
    if (!menu) {
        return;
    }
    // popup() returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPosition().toPoint());
}

// ---------------------------------------------------------------- context menu

QList<qint64> SimpleCollectionViewItem::menuItemIds() const {
    // The selection in the state wins over the cell's own item. An empty cell without a selection
    // gives an empty list.
    if (appState && !appState->selectedItemIds().isEmpty()) {
        return appState->selectedItemIds();
    }
    return itemData ? QList<qint64>{itemData->id} : QList<qint64>{};
}

QMenu* SimpleCollectionViewItem::makeContextMenu(QWidget* parent) {
    namespace M = ItemContextMenu;
    if (!itemData) {
        return nullptr;
    }
    MosaroState* state = appState;
    const bool edit = state && state->isEditMode();
    const qsizetype selected = state ? state->selectedItemIds().size() : 0;
    // Counts at least 1, because without a selection the menu stands for the clicked item.
    QMenu* menu = M::makeItemContextMenu(std::max<qsizetype>(1, selected), !edit, parent);
    // The entries call back into this cell through a bare this, so the cell has to outlive the
    // open menu.
    const auto call = [this](void (SimpleCollectionViewItem::*command)()) {
        return [this, command](QAction*) { (this->*command)(); };
    };
    const auto callWithSender = [this](void (SimpleCollectionViewItem::*command)(QAction*)) {
        return [this, command](QAction* sender) { (this->*command)(sender); };
    };

    auto* view = qobject_cast<PassthroughCollectionView*>(collectionView());
    if (view && view->isInSearchMode) {
        M::makeShowInMosaroMenuItem(*menu, call(&SimpleCollectionViewItem::showInMosaro));
        menu->addSeparator();
    }
    if (state) {
        const QList<qint64> ids = menuItemIds();
        const RootPtr root = state->root();
        if (M::addShowInFinderMenuItem(*menu, ids, root, call(&SimpleCollectionViewItem::showInFinder))) {
            menu->addSeparator();
        }
        if (edit && !state->openGroup()) {
            const bool enabled = M::canGroup(state->selectedItemIds(), root);
            // When the selection cannot be grouped the entry still appears, but greyed out and
            // without an action. It is missing altogether outside edit mode and while a group is
            // open.
            QAction* group = M::makeGroupMenuItem(*menu, enabled ? call(&SimpleCollectionViewItem::groupItems)
                                                                 : M::Action());
            group->setEnabled(enabled);
        }
        M::addMoveToGroupSubmenu(*menu, *state, ids,
                                 callWithSender(&SimpleCollectionViewItem::moveItemsToGroup));
        M::addMoveToPageSubmenu(*menu, *state, ids,
                                callWithSender(&SimpleCollectionViewItem::moveItemsToPage),
                                call(&SimpleCollectionViewItem::moveItemsToNewPage));
    }
    menu->addSeparator();
    if (state) {
        M::addUninstallMenuItem(*menu, menuItemIds(), state->root(),
                                call(&SimpleCollectionViewItem::uninstallItems));
    }
    M::makeRemoveMenuItem(*menu, call(&SimpleCollectionViewItem::removeItem));
    return menu;
}

void SimpleCollectionViewItem::showInMosaro() {
    if (itemData) {
        NotificationCenter::defaultCenter().post(QStringLiteral("ShowInMosaro"),
                                                 QVariant::fromValue(itemData->id));
    }
}

void SimpleCollectionViewItem::showInFinder() {
    if (appState) {
        ItemContextMenu::revealItemsInFinder(menuItemIds(), appState->root());
    }
}

void SimpleCollectionViewItem::groupItems() {
    if (ActionManager* manager = appState ? ActionManager::of(*appState) : nullptr) {
        manager->groupSelectedItems();
    }
}

void SimpleCollectionViewItem::moveItemsToGroup(QAction* sender) {
    ActionManager* manager = appState ? ActionManager::of(*appState) : nullptr;
    const GroupPtr group = ItemContextMenu::groupOf(sender);
    if (manager && group) {
        manager->moveItemsToGroup(menuItemIds(), group);
    }
}

void SimpleCollectionViewItem::moveItemsToPage(QAction* sender) {
    QPointer<ActionManager> manager = appState ? ActionManager::of(*appState) : nullptr;
    const std::optional<qint64> pageIndex = ItemContextMenu::pageIndexOf(sender);
    if (!manager || !pageIndex) {
        return;
    }
    // Taken now and not in the queued call, because closing the menu or leaving edit mode may have
    // changed the selection by then. The manager is held weakly for the same delay.
    const QList<qint64> ids = menuItemIds();
    // After the menu's action has returned.
    MainQueue::async([manager, ids, pageIndex] {
        if (manager) {
            manager->moveItemsToPage(ids, pageIndex, false);
        }
    });
}

void SimpleCollectionViewItem::moveItemsToNewPage() {
    QPointer<ActionManager> manager = appState ? ActionManager::of(*appState) : nullptr;
    if (!manager) {
        return;
    }
    const QList<qint64> ids = menuItemIds();
    MainQueue::async([manager, ids] {
        if (manager) {
            // No page index here; the last argument, false in moveItemsToPage(), is true for a new
            // page.
            manager->moveItemsToPage(ids, std::nullopt, true);
        }
    });
}

void SimpleCollectionViewItem::uninstallItems() {
    if (ActionManager* manager = appState ? ActionManager::of(*appState) : nullptr) {
        manager->requestUninstall(menuItemIds());
    }
}

void SimpleCollectionViewItem::removeItem() {
    ActionManager* manager = appState ? ActionManager::of(*appState) : nullptr;
    // The manager's own state is tested too, as it is dereferenced below.
    if (!manager || !itemData || !manager->appState()) {
        return;
    }
    manager->removeItems(resolveActionItemIds(itemData->id, *manager->appState()));
}

} // namespace mosaro
