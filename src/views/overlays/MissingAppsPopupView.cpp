/*
 * Finds installed applications the grid lacks, lets the user tick some or pick bundles by hand,
 * and passes the choice to onAddSelected_. The first show starts loadMissingApps, which copies the
 * grid's items on the main thread, searches on a background queue and comes back through the main
 * queue to showResults. missingApps_, keys_ and tiles_ run in parallel by index, while selected_
 * holds keys, not indexes. Ticking goes through selectionChanged, which brings tiles, buttons and
 * count in line with selected_; showContent decides which of the three content panes is visible.
 */
#include "views/overlays/MissingAppsPopupView.h"

#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FileManager.h"
#include "settings/MosaroLogger.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/TypeScale.h"
#include "settings/Utils.h"
#include "views/overlays/AnimationCurves.h"
#include "views/overlays/AppIconView.h"
#include "views/overlays/AppIdentity.h"
#include "views/overlays/CircularProgressIndicator.h"
#include "views/overlays/PopupCard.h"
#include "views/overlays/RoundedFrameButton.h"
#include "views/overlays/SymbolImage.h"

#include <QCollator>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QVariantAnimation>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace mosaro {

// Draws its widget at an opacity and scaled about its centre, easing to new
// values over a short time.
class ScaleOpacityEffect : public QGraphicsEffect {
public:
    // One animation runs from 0 to 1 and both values are interpolated from it, so they stay in
    // step: at t = 0.5 on the way from 0.6 and 1.0 to 1.0 and 1.02, the opacity is 0.8 and the
    // scale 1.01.
    explicit ScaleOpacityEffect(QObject* parent) : QGraphicsEffect(parent) {
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(100);
        animation_->setEasingCurve(AnimationCurves::easeInOut());
        QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const double t = v.toDouble();
            opacity_ = fromOpacity_ + (targetOpacity_ - fromOpacity_) * t;
            scale_ = fromScale_ + (targetScale_ - fromScale_) * t;
            // The bounds depend on the scale, so the new ones are announced before the repaint;
            // otherwise an enlarged edge could be cut off.
            updateBoundingRect();
            update();
        });
    }

    // Where the effect is heading, not what the screen shows half-way through an animation.
    double targetOpacity() const { return targetOpacity_; }
    double targetScale() const { return targetScale_; }

    void animateTo(double opacity, double scale, bool animated) {
        // Compared with the targets, not the current values: repeating a request while it is still
        // easing leaves the running animation alone.
        if (opacity == targetOpacity_ && scale == targetScale_) {
            return;
        }
        animation_->stop();
        // Starting from the values now on screen avoids a jump when the direction changes
        // half-way.
        fromOpacity_ = opacity_;
        fromScale_ = scale_;
        targetOpacity_ = opacity;
        targetScale_ = scale;
        if (animated) {
            animation_->setStartValue(0.0);
            animation_->setEndValue(1.0);
            animation_->start();
        } else {
            opacity_ = opacity;
            scale_ = scale;
            updateBoundingRect();
            update();
        }
    }

    QRectF boundingRectFor(const QRectF& rect) const override {
        // The rectangle grows about its centre but does not shrink below the source: 200 by 50 at
        // scale 1.02 becomes 204 by 51, while at 0.9 it stays 200 by 50.
        const double s = qMax(1.0, scale_);
        const QPointF c = rect.center();
        return QRectF(c.x() - rect.width() * s / 2, c.y() - rect.height() * s / 2, rect.width() * s,
                      rect.height() * s);
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        // Pixmap, offset and centre are all taken in logical coordinates, so they fit the
        // painter's own coordinate system, which is the one scaled below.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const QPointF c = sourceBoundingRect(Qt::LogicalCoordinates).center();
        painter->save();
        // Multiplied rather than set, to keep an opacity the painter already carries.
        painter->setOpacity(painter->opacity() * opacity_);
        // Moves the centre to the origin, scales there and moves back, so the widget grows in
        // place instead of away from its top left corner.
        painter->translate(c);
        painter->scale(scale_, scale_);
        painter->translate(-c);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    QVariantAnimation* animation_;
    double opacity_ = 1, scale_ = 1;
    double fromOpacity_ = 1, fromScale_ = 1;
    double targetOpacity_ = 1, targetScale_ = 1;
};

namespace {

const QColor systemBlue(0, 122, 255);
const QColor systemOrange(255, 149, 0);
const QColor systemGreen(52, 199, 89);

QFont styledFont(const QFont& base, qreal points, QFont::Weight weight = QFont::Normal) {
    return TypeScale::font(points, weight, base);
}

// Both roles: a label inside a button draws its text in the button text colour.
void setTextColor(QWidget* w, const QColor& color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    w->setPalette(pal);
}

QLabel* symbolLabel(const QString& name, qreal pointSize, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(symbolImage(name, pointSize, color));
    // Inside a button, a press on the symbol has to reach the button and not stop at the label.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A footer target: its text at size 16, medium, in a rounded rectangle (radius
// 10, 2-point outline) at least 50 points high and minimumWidth wide, wider
// when its text needs it.
RoundedFrameButton* footerTarget(const QString& key, const QColor& textColor, int minimumWidth,
                                 ReactiveLocalizedText** text, QWidget* parent) {
    auto* target = new RoundedFrameButton(parent);
    target->setMinimumHeight(50);
    auto* label = new ReactiveLocalizedText(key, {}, target);
    label->setFont(styledFont(label->font(), 16, QFont::Medium));
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(label, textColor);
    auto* row = new QHBoxLayout(target);
    row->setContentsMargins(16, 0, 16, 0);
    auto* column = new QVBoxLayout;
    // The strut sets the column's least width, and the two side margins of 16 make up the rest:
    // for a minimum of 120 it is 88, and 88 + 32 gives 120 again.
    column->addStrut(minimumWidth - 32); // the floor, not a cap on the text
    column->addWidget(label);
    row->addLayout(column);
    // Callers that do not need to change the text later pass null.
    if (text) {
        *text = label;
    }
    return target;
}

} // namespace

MissingAppsPopupView::MissingAppsPopupView(QWidget* parent, QPointer<MosaroState> database,
                                           AddAction onAddSelected, Columns columns)
    : PopupBaseView(parent), database_(std::move(database)), onAddSelected_(std::move(onAddSelected)),
      columns_(columns) {
    setObjectName(QStringLiteral("missing_apps_popup"));
    auto* card = new PopupCard(PopupCard::Edge::shadow);
    card_ = card;
    card->setObjectName(QStringLiteral("missing_apps_card"));
    card->setFixedWidth(cardWidth);
    card->setMaximumHeight(maximumCardHeight);
    const QFont base = card->font();
    const QColor secondary = card->palette().color(QPalette::PlaceholderText);
    const QColor separator = card->palette().color(QPalette::Mid);
    const QColor controlBackground = card->palette().color(QPalette::Base);

    // Header: title, spacer, select-all.
    title_ = new ReactiveLocalizedText(LocalizationKey("add_missing_apps"), {}, card);
    title_->setObjectName(QStringLiteral("missing_apps_title"));
    title_->setFont(styledFont(base, 17, QFont::DemiBold));

    selectAll_ = new RoundedFrameButton(card);
    selectAll_->setObjectName(QStringLiteral("missing_apps_select_all"));
    selectAll_->setFrameStyle(controlBackground, separator, 1, 6);
    // The symbol and text sit in a widget of their own so that selectionChanged can fade them
    // without fading the button's frame.
    selectAllFace_ = new QWidget(selectAll_);
    selectAllFace_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectAllSymbol_ = symbolLabel(QStringLiteral("square"), 14, secondary, selectAllFace_);
    selectAllText_ = new ReactiveLocalizedText(LocalizationKey("select_all"), {}, selectAllFace_);
    selectAllText_->setObjectName(QStringLiteral("missing_apps_select_all_text"));
    selectAllText_->setFont(styledFont(base, 14, QFont::Medium));
    setTextColor(selectAllText_, secondary);
    auto* face = new QHBoxLayout(selectAllFace_);
    face->setContentsMargins(0, 0, 0, 0);
    face->setSpacing(6);
    face->addWidget(selectAllSymbol_);
    face->addWidget(selectAllText_);
    auto* faceInset = new QHBoxLayout(selectAll_);
    faceInset->setContentsMargins(12, 6, 12, 6);
    faceInset->addWidget(selectAllFace_);
    connect(selectAll_, &QPushButton::clicked, this, &MissingAppsPopupView::toggleSelectAll);

    auto* header = new QHBoxLayout;
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(selectAll_);

    // Content: loading, empty result or the tiles.
    loading_ = new QWidget(card);
    // The loading, empty and list panes all join the card's layout; showContent shows one of them
    // at a time, and hidden ones take no room.
    loading_->setObjectName(QStringLiteral("missing_apps_loading"));
    {
        auto* stack = new QVBoxLayout(loading_);
        stack->setContentsMargins(0, 60, 0, 60);
        stack->setSpacing(16);
        // The platform's 20-point indicator, scaled by 1.2.
        stack->addWidget(new CircularProgressIndicator(24, secondary, loading_), 0, Qt::AlignHCenter);
        auto* text = new ReactiveLocalizedText(LocalizationKey("scanning_for_missing_apps"), {}, loading_);
        text->setFont(styledFont(base, 13));
        setTextColor(text, secondary);
        stack->addWidget(text, 0, Qt::AlignHCenter);
    }

    empty_ = new QWidget(card);
    empty_->setObjectName(QStringLiteral("missing_apps_empty"));
    {
        auto* stack = new QVBoxLayout(empty_);
        stack->setContentsMargins(0, 40, 0, 40);
        stack->setSpacing(20);
        stack->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), 48, systemGreen, empty_), 0,
                         Qt::AlignHCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(8);
        auto* allAdded = new ReactiveLocalizedText(LocalizationKey("all_apps_added"), {}, empty_);
        allAdded->setFont(styledFont(base, 15, QFont::DemiBold));
        texts->addWidget(allAdded, 0, Qt::AlignHCenter);
        auto* already = new ReactiveLocalizedText(
            LocalizationKey("all_available_applications_already_in_mosaro"), {}, empty_);
        already->setFont(styledFont(base, 13));
        already->setWordWrap(true);
        already->setAlignment(Qt::AlignHCenter);
        already->setContentsMargins(20, 0, 20, 0);
        setTextColor(already, secondary);
        texts->addWidget(already);
        stack->addLayout(texts);
    }

    list_ = new QScrollArea(card);
    list_->setObjectName(QStringLiteral("missing_apps_list"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->viewport()->setAutoFillBackground(false);
    grid_ = new QWidget;
    grid_->setObjectName(QStringLiteral("missing_apps_grid"));
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setHorizontalSpacing(columns_.spacing);
    gridLayout_->setVerticalSpacing(rowSpacing);
    // Equal stretch factors share spare width evenly between the columns.
    for (int c = 0; c < columns_.count; ++c) {
        gridLayout_->setColumnMinimumWidth(c, columns_.minimumWidth);
        gridLayout_->setColumnStretch(c, 1);
    }
    list_->setWidget(grid_);
    // Both are watched because either can bring a new tile into view: the viewport when the
    // visible area changes, the grid when its tiles are laid out anew.
    list_->viewport()->installEventFilter(this);
    grid_->installEventFilter(this);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MissingAppsPopupView::loadVisibleIcons);

    // Footer targets.
    cancel_ = footerTarget(QString::fromLatin1(LocalizationKey("cancel")),
                           card->palette().color(QPalette::WindowText), 120, nullptr, card);
    cancel_->setObjectName(QStringLiteral("missing_apps_cancel"));
    cancel_->setFrameStyle(controlBackground, separator, 2, 10);
    connect(cancel_, &QPushButton::clicked, this, &MissingAppsPopupView::cancel);
    browse_ =
        footerTarget(QString::fromLatin1(LocalizationKey("browse_for_app")), Qt::white, 140, nullptr, card);
    browse_->setObjectName(QStringLiteral("missing_apps_browse"));
    browse_->setFrameStyle(systemOrange, systemOrange, 2, 10);
    connect(browse_, &QPushButton::clicked, this, &MissingAppsPopupView::browseForApps);
    add_ =
        footerTarget(QString::fromLatin1(LocalizationKey("add_selected_x")), Qt::white, 200, &addText_, card);
    add_->setObjectName(QStringLiteral("missing_apps_add"));
    // Return adds what is ticked.
    add_->setDefault(true);
    addText_->setArguments({0});
    // setGraphicsEffect hands the effect to the button, which deletes it; addLook_ is kept only to
    // steer it.
    addLook_ = new ScaleOpacityEffect(add_);
    add_->setGraphicsEffect(addLook_);
    connect(add_, &QPushButton::clicked, this, &MissingAppsPopupView::addSelectedApps);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(20);
    footer->addStretch(1);
    footer->addWidget(cancel_);
    footer->addWidget(browse_);
    footer->addWidget(add_);
    footer->addStretch(1);

    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(30, 30, 30, 30);
    stack->setSpacing(20);
    stack->addLayout(header);
    stack->addWidget(loading_);
    stack->addWidget(empty_);
    stack->addWidget(list_);
    stack->addLayout(footer);

    // These closing steps need the finished card: fitCardWidth reads its layout, showContent sets
    // the visibility of the panes and buttons made above, and selectionChanged writes to the
    // select-all and add buttons. The real search has not begun yet; showEvent starts it.
    setContent(card);
    card->installEventFilter(this);
    fitCardWidth();
    showContent();
    selectionChanged();
}

void MissingAppsPopupView::fitCardWidth() {
    // The card's width, or more when a language's texts need it: a text is
    // never cut.
    const int wanted = std::max(cardWidth, card_->layout()->minimumSize().width());
    // Changing the width can bring a further LayoutRequest back here through eventFilter; this
    // check lets that second pass end without another change.
    if (card_->minimumWidth() != wanted || card_->maximumWidth() != wanted) {
        card_->setFixedWidth(wanted);
        placeContent();
    }
}

// Copies the grid's application items into fresh nodes, so the search thread does not read the
// live tree while the main thread may be editing it. Other kinds of node are skipped. A null root
// gives an empty list, with which findMissingApps reports each installed application as missing.
std::vector<AppPtr> MissingAppsPopupView::gridApps(const RootPtr& root) {
    std::vector<AppPtr> apps;
    if (!root) {
        return apps;
    }
    for (const NodePtr& node : MosaroModel::allNodes(root)) {
        if (node->kind() != NodeKind::app) {
            continue;
        }
        const auto& app = static_cast<const MosaroAppNode&>(*node);
        auto copy = std::make_shared<MosaroAppNode>(app.id, app.title, app.uuid);
        copy->bundleId = app.bundleId;
        copy->customPath = app.customPath;
        apps.push_back(std::move(copy));
    }
    return apps;
}

// Matches grid items to installed copies, one bundle identifier at a time. Items with a path claim
// exactly that copy first; items without one then claim what is left. With copies at /A, /B and
// /C, one item for /B and one without a path, /B is claimed, then /A, and /C is reported missing.
// Safe to run off the main thread only as long as gridApps holds detached copies.
std::vector<OsxApp> MissingAppsPopupView::findMissingApps(const std::vector<AppPtr>& gridApps,
                                                          const std::optional<QStringList>& folders) {
    const std::vector<OsxApp> installed = Utils::installedApps(folders);
    const auto installedById = groupAppsByBundleId(installed);
    const auto itemsById = groupAppNodesByBundleId(gridApps);

    QSet<QString> claimed;
    for (auto it = installedById.cbegin(); it != installedById.cend(); ++it) {
        QSet<QString> copies;
        for (const OsxApp& record : it.value()) {
            copies.insert(selectionKey(record));
        }
        qsizetype withoutPath = 0;
        for (const AppPtr& item : itemsById.value(it.key())) {
            if (!item->customPath) {
                // Only counted for now: a later item in this loop may name a path, and that exact
                // match must come before any copy is given away.
                ++withoutPath;
                continue;
            }
            // An item with a path stands for the bundle at that path, when it is this application.
            const QString path = normalizedBundlePath(*item->customPath);
            // A path that is not among this identifier's copies, such as one to a bundle since
            // removed, claims nothing.
            if (copies.contains(path)) {
                claimed.insert(path);
            }
        }
        // Each item without a path stands for one copy, copies in path order.
        QStringList unclaimed;
        for (const QString& key : copies) {
            if (!claimed.contains(key)) {
                unclaimed << key;
            }
        }
        // A QSet has no dependable order; sorting makes the same copies come out as claimed on
        // each run.
        std::sort(unclaimed.begin(), unclaimed.end(), &Utils::ordinalLess);
        // Three items without a path against two free copies claim both, and the third item has no
        // effect.
        for (qsizetype i = 0; i < std::min(withoutPath, unclaimed.size()); ++i) {
            claimed.insert(unclaimed[i]);
        }
    }

    // A bundle reached through two listed paths (a linked folder) is one
    // entry: it is ticked and added once.
    std::vector<OsxApp> missing;
    QSet<QString> listed;
    for (const OsxApp& record : installed) {
        const QString key = selectionKey(record);
        if (!claimed.contains(key) && !listed.contains(key)) {
            listed.insert(key);
            missing.push_back(record);
        }
    }
    return missing;
}

void MissingAppsPopupView::sortByTitle(std::vector<OsxApp>& apps) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so titles that compare equal, such as two copies of one application, keep the order
    // in which the search found them.
    std::stable_sort(apps.begin(), apps.end(), [&collator](const OsxApp& a, const OsxApp& b) {
        return collator.compare(a.title, b.title) < 0;
    });
}

// The identity used for claiming, ticking and removing duplicates. Two copies of an application
// share a bundle identifier but differ in path, so the path comes first and each copy can be
// ticked by itself; the identifier serves records without a path.
QString MissingAppsPopupView::selectionKey(const OsxApp& app) {
    return app.customPath ? normalizedBundlePath(*app.customPath) : app.bundleId;
}

// Builds a record whatever the path holds: when no bundle opens there, or it has no identifier,
// one is made from the path, and an unreadable modification time becomes 0.
OsxApp MissingAppsPopupView::browsedApp(const QString& path) {
    const std::optional<Bundle> bundle = Bundle::open(path);
    OsxApp app;
    app.bundleId = bundle ? bundle->identifier().value_or(QString()) : QString();
    app.title = Utils::bundleTitle(bundle, path);
    app.modDate = FileManager::modificationTime(path).value_or(0);
    if (app.bundleId.isEmpty()) {
        // The path as the panel gave it, not normalised.
        app.bundleId = manualAppId(path);
    }
    app.customPath = path;
    return app;
}

// Comparing sizes is enough because the ticked keys come from the list's own keys, which
// findMissingApps keeps unique. An empty list counts as all selected, but showContent hides the
// select-all button then.
bool MissingAppsPopupView::allSelected() const {
    return selected_.size() == qsizetype(missingApps_.size());
}

void MissingAppsPopupView::loadMissingApps() {
    // Old ticks go first, since their keys may not occur in the new result.
    selected_.clear();
    isLoading_ = true;
    showContent();
    selectionChanged();
    // The tree is read here, on the main thread; the search gets detached copies.
    const std::vector<AppPtr> apps = gridApps(database_ ? database_->root() : nullptr);
    // The job carries a QPointer, not this, because the popup can be destroyed during the search.
    // It is tested only in the main-queue step, on the thread where widgets live and die, and a
    // late result for a popup that is gone is dropped.
    GlobalQueue::async(
        [guard = QPointer<MissingAppsPopupView>(this), apps] {
            std::vector<OsxApp> found = findMissingApps(apps);
            sortByTitle(found);
            // Built here in the order of the sorted list, so that index i means the same entry in
            // both, and the main thread need not normalise the paths again.
            QStringList keys;
            for (const OsxApp& app : found) {
                keys << selectionKey(app);
            }
            qCDebug(MosaroLogger::ui(), "Found %ld missing apps", long(found.size()));
            MainQueue::async([guard, found, keys] {
                if (guard) {
                    guard->showResults(found, keys);
                }
            });
        },
        QualityOfService::UserInitiated);
}

// Replaces entries, keys and tiles together on the main thread. Each tile's click handler captures
// its index, which stays right only because no entry is inserted, removed or moved without the
// tiles being rebuilt.
void MissingAppsPopupView::showResults(std::vector<OsxApp> apps, const QStringList& keys) {
    missingApps_ = std::move(apps);
    keys_ = keys;
    isLoading_ = false;
    for (AppIconView* tile : tiles_) {
        // Deleting a tile also takes it out of the grid layout, which leaves its cell free for the
        // new one.
        delete tile;
    }
    tiles_.clear();
    for (std::size_t i = 0; i < missingApps_.size(); ++i) {
        auto* tile = new AppIconView(
            missingApps_[i], false, [this, i] { toggleSelection(i); }, grid_);
        // Filled row by row: with six columns, entry 8 lands in row 1, column 2, both counted from
        // 0.
        gridLayout_->addWidget(tile, int(i) / columns_.count, int(i) % columns_.count,
                               Qt::AlignHCenter | Qt::AlignTop);
        tiles_.push_back(tile);
    }
    showContent();
    selectionChanged();
    // Sent last, so a listener finds the tiles, the panes and the buttons already up to date.
    emit missingAppsLoaded();
}

void MissingAppsPopupView::showContent() {
    const bool hasEntries = !missingApps_.empty();
    loading_->setVisible(isLoading_);
    empty_->setVisible(!isLoading_ && !hasEntries);
    list_->setVisible(!isLoading_ && hasEntries);
    selectAll_->setVisible(!isLoading_ && hasEntries);
    add_->setVisible(hasEntries);
    // isVisibleTo asks whether the list would show once this view does, so the height is also set
    // while the popup itself is not yet on screen.
    if (list_->isVisibleTo(this)) {
        grid_->adjustSize();
        const int wanted = grid_->sizeHint().height() + 2 * list_->frameWidth();
        // A short list is only as tall as its tiles; beyond the maximum the height stays and the
        // list scrolls.
        list_->setFixedHeight(std::min(wanted, maximumListHeight));
    }
    // The order matters: the card is sized first, then placed by its new size, and only then can
    // the tiles in view be worked out.
    content()->adjustSize();
    placeContent();
    loadVisibleIcons();
}

void MissingAppsPopupView::toggleSelection(std::size_t index) {
    if (index >= missingApps_.size()) {
        return;
    }
    const QString key = keys_.value(qsizetype(index), selectionKey(missingApps_[index]));
    if (selected_.contains(key)) {
        selected_.remove(key);
    } else {
        selected_.insert(key);
    }
    selectionChanged();
}

void MissingAppsPopupView::toggleSelectAll() {
    // A partial selection counts as not all: with 3 of 5 ticked, one click ticks all 5 and the
    // next clears them.
    if (allSelected()) {
        selected_.clear();
    } else {
        selected_ = QSet<QString>(keys_.cbegin(), keys_.cend());
    }
    selectionChanged();
}

void MissingAppsPopupView::selectionChanged() {
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->setSelected(selected_.contains(keys_.value(qsizetype(i))));
    }
    const bool all = allSelected();
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QString wantedKey =
        QString::fromLatin1(all ? LocalizationKey("deselect_all") : LocalizationKey("select_all"));
    // Runs only when the wording changes, so ticking one more tile among many does not draw the
    // symbol again.
    if (selectAllText_->key() != wantedKey) {
        selectAllText_->setKey(wantedKey);
        selectAllSymbol_->setPixmap(symbolImage(
            all ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), 14, secondary));
    }
    // The face shown changes: the new one fades in.
    if (selectAll_->isVisible() && faceAll_ != all) {
        auto* fade = new QGraphicsOpacityEffect(selectAllFace_);
        // Setting an effect deletes the one before it, and with it the animation it owns, so a
        // quick second click starts a new fade instead of running two.
        selectAllFace_->setGraphicsEffect(fade);
        auto* animation = new QVariantAnimation(fade);
        animation->setDuration(200);
        animation->setEasingCurve(AnimationCurves::easeInOut());
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        connect(animation, &QVariantAnimation::valueChanged, fade,
                [fade](const QVariant& v) { fade->setOpacity(v.toDouble()); });
        connect(animation, &QVariantAnimation::finished, selectAllFace_,
                [face = selectAllFace_] { face->setGraphicsEffect(nullptr); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Recorded only while the button shows, so faceAll_ tells which face was last on screen; the
    // all-selected result of an empty list leaves it alone.
    if (selectAll_->isVisible()) {
        faceAll_ = all;
    }
    const bool any = !selected_.isEmpty();
    addText_->setArguments({int(selected_.size())});
    add_->setFrameStyle(any ? systemBlue : palette().color(QPalette::Button),
                        any ? systemBlue : palette().color(QPalette::Mid), 2, 10);
    // The button changes its look, not its enabled state: faded at 0.6 with nothing ticked, full
    // and slightly enlarged otherwise. It eases only when visible, as nobody would see the steps
    // of a hidden one.
    addLook_->animateTo(any ? 1.0 : 0.6, any ? 1.02 : 1.0, add_->isVisible());
}

void MissingAppsPopupView::addSelectedApps() {
    // An ordinary case, not an error: the faded button can still be clicked, and Return triggers
    // it too. The popup stays open.
    if (selected_.isEmpty()) {
        return;
    }
    // Walking the entries instead of the set hands the applications over in title order.
    std::vector<OsxApp> chosen;
    for (std::size_t i = 0; i < missingApps_.size(); ++i) {
        if (selected_.contains(keys_.value(qsizetype(i)))) {
            chosen.push_back(missingApps_[i]);
        }
    }
    if (onAddSelected_) {
        onAddSelected_(chosen);
    }
    setIsPresented(false);
    selected_.clear();
}

// Closes the popup and drops the ticks without calling onAddSelected_.
void MissingAppsPopupView::cancel() {
    setIsPresented(false);
    selected_.clear();
}

void MissingAppsPopupView::browseForApps() {
    Dialogs::BundlePanel panel;
    panel.title = QString::fromLatin1(openPanelTitle);
    const std::optional<QStringList> chosen = Dialogs::runBundlePanel(panel);
    // A panel that returns no value is passed on as ok = false with an empty list, so the callee
    // decides what happens in both cases.
    addBrowsedApps(chosen.has_value(), chosen.value_or(QStringList()));
}

void MissingAppsPopupView::addBrowsedApps(bool ok, const QStringList& paths) {
    // A dismissed panel leaves the popup open with its ticks as they were.
    if (!ok || paths.isEmpty()) {
        return;
    }
    std::vector<OsxApp> apps;
    for (const QString& path : paths) {
        apps.push_back(browsedApp(path));
    }
    if (onAddSelected_) {
        // Bundles picked by hand are handed over at once, without a further press on the add
        // button; entries ticked in the grid are not part of this call.
        onAddSelected_(apps);
    }
    setIsPresented(false);
    selected_.clear();
}

QAbstractButton* MissingAppsPopupView::selectAllButton() const {
    return selectAll_;
}

QAbstractButton* MissingAppsPopupView::cancelTarget() const {
    return cancel_;
}

QAbstractButton* MissingAppsPopupView::browseTarget() const {
    return browse_;
}

QAbstractButton* MissingAppsPopupView::addTarget() const {
    return add_;
}

double MissingAppsPopupView::addTargetOpacity() const {
    return addLook_->targetOpacity();
}

double MissingAppsPopupView::addTargetScale() const {
    return addLook_->targetScale();
}

// Asks for icons only as tiles come into view, to spare the work for those never scrolled to. It
// is called after scrolling, resizing and showContent, and may be called at any time, since a tile
// already asked is skipped.
void MissingAppsPopupView::loadVisibleIcons() {
    if (tiles_.empty() || !list_->isVisibleTo(this)) {
        return;
    }
    const QRect visible = list_->viewport()->rect();
    for (AppIconView* tile : tiles_) {
        if (tile->iconRequested()) {
            continue;
        }
        // Measured in viewport coordinates, so scrolling is already included. A tile 90 high at y
        // = -60 still shows its lower 30 and loads; at y = -120 it lies wholly above and waits.
        const QRect r(tile->mapTo(list_->viewport(), QPoint()), tile->size());
        if (r.intersects(visible)) {
            tile->loadIcon();
        }
    }
}

void MissingAppsPopupView::showEvent(QShowEvent* event) {
    PopupBaseView::showEvent(event);
    // The search waits for the first show and runs once from here: hiding and showing the popup
    // again keeps the entries it has.
    if (!loadRequested_) {
        loadRequested_ = true;
        loadMissingApps();
    }
}

bool MissingAppsPopupView::eventFilter(QObject* watched, QEvent* event) {
    // A card is asked to lay itself out again when a text in it changes size, for example after a
    // change of language, which is when the width may need to grow or fall back.
    if (watched == card_ && event->type() == QEvent::LayoutRequest) {
        fitCardWidth();
    }
    if ((watched == list_->viewport() || watched == grid_) && event->type() == QEvent::Resize) {
        // Once the tiles have their places.
        QMetaObject::invokeMethod(this, &MissingAppsPopupView::loadVisibleIcons, Qt::QueuedConnection);
    }
    // Events are only watched here; the base class decides whether they go on to their widget.
    return PopupBaseView::eventFilter(watched, event);
}

} // namespace mosaro
