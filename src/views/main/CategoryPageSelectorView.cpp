/*
 * Lays out a row of page bubbles, paints them and turns clicks, hovering, keys and menu choices
 * into calls on hooks set by the owner. State enters through setState(), which copies it and runs
 * layoutBubbles(); that measures the bubbles, moves the highlight, places the title editor and
 * asks for a repaint. Chosen pages, categories and saved titles are not stored here: they leave
 * through the hooks, and the view shows them once they come back. For each question about a
 * bubble, bubble() builds a short-lived PageBubbleView from the shared state, so measuring, hit
 * testing and painting work from the same data.
 */
#include "views/main/CategoryPageSelectorView.h"

#include "discovery/CategoryManager.h"
#include "model/MosaroPageNode.h"
#include "platform/Appearance.h"
#include "platform/NotificationCenter.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/Utils.h"
#include "shell/WindowSizeHook.h"
#include "views/overlays/LabelGround.h"
#include "views/overlays/SelectAllOnFocus.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <cmath>

namespace mosaro {
namespace {

// Room above the row for the Command badges and below it for the drop band.
constexpr double topOverhang = 22;
constexpr double bottomOverhang = 2;
constexpr double cornerRadius = 12;

// Trims less than QString::trimmed(): line breaks and other white space stay. A tab, a space,
// "Work" and a space give "Work"; a text of blanks only lets begin run up to end and gives an
// empty string.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Measured on a default bubble, so the row's height does not depend on its titles or on how many
// pages there are.
double bubbleHeight() {
    return PageBubbleView{}.size().height();
}

} // namespace

const std::vector<CategoryPageSelectorView::CategoryEntry>& CategoryPageSelectorView::availableCategories() {
    // The order here is the order of the menu. The first entry has no id and stands for a page
    // without a category.
    static const std::vector<CategoryEntry> entries{
        {std::nullopt, LocalizationKey("category_none")}, {1, LocalizationKey("category_internet")},
        {2, LocalizationKey("category_productivity")},    {3, LocalizationKey("category_development")},
        {4, LocalizationKey("category_graphics_design")}, {5, LocalizationKey("category_entertainment")},
        {6, LocalizationKey("category_games")},           {7, LocalizationKey("category_social_media")},
        {8, LocalizationKey("category_finance")},
    };
    return entries;
}

CategoryPageSelectorView::CategoryPageSelectorView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mosaro_category_page_selector"));
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    titleEditor_ = new QLineEdit(this);
    titleEditor_->setObjectName(QStringLiteral("mosaro_page_title_editor"));
    titleEditor_->setFrame(false);
    titleEditor_->setAlignment(Qt::AlignCenter);
    titleEditor_->setFont(PageBubbleView::editorFont());
    titleEditor_->setAttribute(Qt::WA_TranslucentBackground);
    titleEditor_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    titleEditor_->hide();
    titleEditor_->installEventFilter(this);
    SelectAllOnFocus::install(titleEditor_);
    // textEdited reports typing only, not setText(), so filling the editor in placeEditor() does
    // not come back through here.
    connect(titleEditor_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editingPageTitle_ = text; });
    connect(titleEditor_, &QLineEdit::returnPressed, this, [this] {
        if (isEditingPageTitle_ && currentPage_ >= 0 && currentPage_ < qsizetype(pages_.size())) {
            commitEditing(pages_[std::size_t(currentPage_)]);
        }
    });

    reorderDrag_ = new PageReorderDragModifier(this);
    // The drag is given a page id and not an index, because an index means another page once the
    // row is reordered. canDrag below looks the index up anew for the same reason.
    reorderDrag_->pageIdAt = [this](QPointF point) -> std::optional<qint64> {
        const auto index = bubbleAt(point);
        return index ? std::optional<qint64>(pages_[std::size_t(*index)]->id) : std::nullopt;
    };
    reorderDrag_->canDrag = [this](qint64 pageId) {
        for (qsizetype i = 0; i < qsizetype(pages_.size()); ++i) {
            if (pages_[std::size_t(i)]->id == pageId) {
                return bubble(i).canDrag();
            }
        }
        return false;
    };
    reorderDrag_->draggingPageId = [this] { return draggingPageId_; };

    // exec() returns only after the menu has closed, which is why the callers can hand the menu to
    // deleteLater() straight afterwards.
    popUpMenu = [](QMenu* menu) {
        qCDebug(MosaroLogger::ui(), "Bubble menu shown, entries: %lld",
                static_cast<long long>(menu->actions().size()));
        menu->exec(QCursor::pos());
        qCDebug(MosaroLogger::ui(), "Bubble menu closed");
    };
    connect(&Configuration::shared(), &Configuration::windowAppearanceChanged, this, [this] {
        if (!titleEditor_->isHidden()) {
            setEditorTextColor();
        }
        update();
    });

    // Category names and untitled pages' numbers are in the current language:
    // the bubbles take the widths of their new titles at once.
    remeasureOnLanguageChange(this, [this] { layoutBubbles(); });
    connect(&CategoryManager::shared(), &CategoryManager::objectWillChange, this, [this] {
        QPointer<CategoryPageSelectorView> self(this);
        // Queued, so the bubbles are measured after the code that sent the signal has gone on, not
        // in the middle of its change.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) {
                    self->layoutBubbles();
                }
            },
            Qt::QueuedConnection);
    });
}

CategoryPageSelectorView::~CategoryPageSelectorView() {
    stopCommandKeyMonitor();
}

// ---------------------------------------------------------------- state and layout

void CategoryPageSelectorView::setState(const std::vector<PagePtr>& pages, qsizetype currentPage,
                                        std::optional<qint64> draggingPageId, bool isEditingPageTitle,
                                        bool clickable) {
    // Compared before currentPage_ is overwritten below; later the two would be equal.
    const bool pageChanged = currentPage != currentPage_;
    pages_ = pages;
    currentPage_ = currentPage;
    draggingPageId_ = draggingPageId;
    isEditingPageTitle_ = isEditingPageTitle;
    clickable_ = clickable;
    setAttribute(Qt::WA_TransparentForMouseEvents, !clickable);
    if (!clickable) {
        // A view that lets the mouse through can no longer count on a move or leave event to clear
        // the hover.
        hoveredIndex_.reset();
    }
    if (pageChanged && isEditingPageTitle_) {
        // Another page drops the open edit before the highlight moves.
        isEditingPageTitle_ = false;
        // The view's own state is cleared before the owner is told, so layoutBubbles() below has
        // the edit closed already.
        editingPageTitle_.clear();
        if (setIsEditingPageTitle) {
            setIsEditingPageTitle(false);
        }
    }
    layoutBubbles();
}

PageBubbleView CategoryPageSelectorView::bubble(qsizetype index) const {
    const PagePtr& page = pages_[std::size_t(index)];
    PageBubbleView b;
    b.index = index;
    b.pageId = page->id;
    b.title = page->shortTitle(index);
    b.categoryId = page->categoryId;
    b.currentPage = currentPage_;
    b.isEditingPageTitle = isEditingPageTitle_;
    b.isCmdPressed = isCmdPressed_;
    b.hoveredIndex = hoveredIndex_;
    b.draggingPageId = draggingPageId_;
    return b;
}

void CategoryPageSelectorView::layoutBubbles() {
    QMap<qsizetype, QRectF> frames;
    double x = 0;
    for (qsizetype i = 0; i < qsizetype(pages_.size()); ++i) {
        const QSizeF size = bubble(i).size();
        frames.insert(i, QRectF(QPointF(x, 0), size));
        // Bubbles 60 and 80 wide lie at 0 and at 60 + bubbleSpacing. Afterwards x stands one
        // spacing beyond the last bubble, so the row's width is read from the last frame's right
        // edge instead.
        x += size.width() + bubbleSpacing;
    }
    // The tests run in this order so that last() is not called on an empty map. Bubbles that
    // change width but leave the right edge in place need a repaint, not a resize.
    const bool resized = frames.size() != bubbleFrames_.size() ||
                         (!frames.isEmpty() && frames.last().right() != bubbleFrames_.last().right());
    bubbleFrames_ = frames;
    if (resized) {
        updateGeometry();
        // A changed size leads to resizeEvent(), and from there the new width reaches the
        // settings.
        resize(sizeHint());
    }
    // The highlight and the editor read bubbleFrames_, so both must follow its assignment.
    updateHighlight();
    placeEditor();
    update();
}

double CategoryPageSelectorView::rowWidth() const {
    const double content = bubbleFrames_.isEmpty() ? 0 : bubbleFrames_.last().right();
    return content + 2 * rowPadding;
}

QSize CategoryPageSelectorView::sizeHint() const {
    const double content = bubbleFrames_.isEmpty() ? 0 : bubbleHeight();
    // Rounded up: a row of 200.2 takes 201 pixels, where 200 would cut its right edge.
    return QSize(int(std::ceil(rowWidth())),
                 int(std::ceil(topOverhang + content + 2 * rowPadding + bottomOverhang)));
}

// Stored frames start at 0,0; padding and the room for the badges are added only here and for the
// highlight in paintEvent(). An index without a frame gives an empty rectangle.
QRectF CategoryPageSelectorView::bubbleRect(qsizetype index) const {
    return bubbleFrames_.value(index).translated(rowPadding, topOverhang + rowPadding);
}

// Tests the bubble's own hit area, not the drawn rectangle. Should two areas overlap, the lower
// index wins.
std::optional<qsizetype> CategoryPageSelectorView::bubbleAt(QPointF point) const {
    for (qsizetype i = 0; i < qsizetype(pages_.size()); ++i) {
        if (bubble(i).hitRect(bubbleRect(i)).contains(point)) {
            return i;
        }
    }
    return std::nullopt;
}

void CategoryPageSelectorView::updateHighlight() {
    if (!bubbleFrames_.contains(currentPage_)) {
        return; // stays where it was
    }
    const QRectF target = bubbleFrames_.value(currentPage_);
    // The first highlight appears in place, as there is no earlier spot to slide from.
    if (!highlightFrame_) {
        highlightFrame_ = target;
        drawnHighlight_ = target;
        return;
    }
    if (*highlightFrame_ == target) {
        return;
    }
    // highlightFrame_ is where the highlight is heading, drawnHighlight_ where it is painted at
    // the moment.
    highlightFrame_ = target;
    if (!highlightAnimation_) {
        highlightAnimation_ = new QVariantAnimation(this);
        highlightAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(highlightAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            drawnHighlight_ = value.toRectF();
            update();
        });
    }
    highlightAnimation_->stop();
    highlightAnimation_->setDuration(highlightMilliseconds);
    // Starts from the spot painted last. If the page changes halfway through a slide, the
    // highlight turns towards the new target without jumping.
    highlightAnimation_->setStartValue(drawnHighlight_);
    highlightAnimation_->setEndValue(target);
    highlightAnimation_->start();
}

// Shows, moves or hides the editor to match the state. It runs on each layout, so it must be
// harmless to repeat while the user is typing.
void CategoryPageSelectorView::placeEditor() {
    const bool show = isEditingPageTitle_ && currentPage_ >= 0 && currentPage_ < qsizetype(pages_.size());
    if (!show) {
        if (!titleEditor_->isHidden()) {
            // Asked before hide(), which takes the focus away. The search field is offered the
            // focus only if the editor had it.
            const bool hadFocus = titleEditor_->hasFocus();
            titleEditor_->hide();
            if (hadFocus) {
                NotificationCenter::defaultCenter().post(QStringLiteral("RestoreFocusToSearch"));
            }
        }
        return;
    }
    const QRectF slot = bubble(currentPage_).titleRect(bubbleRect(currentPage_));
    // The slot is widened to whole pixels: one from 10.4 to 50.2 becomes 10 to 51.
    titleEditor_->setGeometry(slot.toAlignedRect());
    // The text is filled in only when the editor goes from hidden to shown. A layout during an
    // edit just moves it and keeps the cursor and the selection.
    if (titleEditor_->isHidden()) {
        titleEditor_->setText(editingPageTitle_);
        setEditorTextColor();
        titleEditor_->show();
        titleEditor_->setFocus(Qt::OtherFocusReason);
    }
}

void CategoryPageSelectorView::setEditorTextColor() {
    QPalette palette = titleEditor_->palette();
    palette.setColor(QPalette::Text, Appearance::labelColor(isDark()));
    titleEditor_->setPalette(palette);
}

// ---------------------------------------------------------------- width

void CategoryPageSelectorView::reportWidth(double width) {
    Configuration& config = Configuration::shared();
    // Differences below one are dropped: after 300, a width of 300.6 changes nothing, while 301 is
    // stored and updates the window's minimum size.
    if (std::abs(config.categorySelectorWidth() - width) < 1) {
        return;
    }
    config.setCategorySelectorWidth(width);
    WindowSizeHook::updateWindowMinimumSize();
}

void CategoryPageSelectorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reportWidth(rowWidth());
}

// ---------------------------------------------------------------- pages and menus

void CategoryPageSelectorView::selectPage(qsizetype index) {
    // The direction is handed over before the page, so it is known when the animated change
    // starts. Going from page 1 to 3 is trailing, from 3 to 1 leading.
    if (setTransitionDirection) {
        setTransitionDirection(currentPage_ < index ? PageTransitionDirection::trailing
                                                    : PageTransitionDirection::leading);
    }
    if (setCurrentPageAnimated) {
        setCurrentPageAnimated(index);
    }
}

// A tap on another bubble goes to its page; a tap on the current one opens its menu.
void CategoryPageSelectorView::handleTap(qsizetype index) {
    if (index == currentPage_) {
        QMenu* menu = makeCategoryMenu(index, this);
        popUpMenu(menu);
        menu->deleteLater();
    } else {
        selectPage(index);
    }
}

void CategoryPageSelectorView::handleHover(std::optional<qsizetype> index) {
    if (index != hoveredIndex_) {
        hoveredIndex_ = index;
        update();
    }
    if (draggingPageId_) {
        // The hover is still recorded during a drag, but the cursor is left as it is.
        return;
    }
    if (index && bubble(*index).showsOpenHand()) {
        setCursor(Qt::OpenHandCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

QString CategoryPageSelectorView::menuCategoryName(std::optional<qint64> id, const char* key) const {
    if (id) {
        return categoryDisplayName(int(*id));
    }
    return localized(key);
}

QMenu* CategoryPageSelectorView::makeCategoryMenu(qsizetype index, QWidget* parent) {
    auto* menu = new QMenu(parent);
    if (index < 0 || index >= qsizetype(pages_.size())) {
        // An index out of range gives an empty menu, not a null pointer, so callers can show and
        // delete the result without a test.
        return menu;
    }
    const PagePtr page = pages_[std::size_t(index)];
    QPointer<CategoryPageSelectorView> self(this);
    QAction* rename = menu->addAction(Utils::menuText(localized("rename")));
    // The closure keeps the page itself and searches for its index when triggered. If the page is
    // gone by then, nothing happens.
    connect(rename, &QAction::triggered, this, [self, page] {
        if (!self) {
            return;
        }
        // The page may have moved while the menu was open.
        for (qsizetype i = 0; i < qsizetype(self->pages_.size()); ++i) {
            if (self->pages_[std::size_t(i)] == page) {
                self->startRename(i);
                return;
            }
        }
    });
    menu->addSeparator();
    for (const CategoryEntry& entry : availableCategories()) {
        QAction* action = menu->addAction(Utils::menuText(menuCategoryName(entry.id, entry.defaultNameKey)));
        action->setCheckable(true);
        // Both sides are optional, so a page without a category ticks the first entry.
        action->setChecked(page->categoryId == entry.id);
        const std::optional<qint64> id = entry.id;
        connect(action, &QAction::triggered, this, [self, page, id] {
            if (self && self->onCategoryChange) {
                self->onCategoryChange(page, id);
            }
        });
    }
    return menu;
}

// ---------------------------------------------------------------- title editing

void CategoryPageSelectorView::startRename(qsizetype index) {
    if (index < 0 || index >= qsizetype(pages_.size())) {
        return;
    }
    const PagePtr page = pages_[std::size_t(index)];
    if (index != currentPage_) {
        // The editor lives in the current page's bubble: go to that page first.
        selectPage(index);
    }
    // The page and its fallback title are passed on by value of the old index, so the edit text
    // does not depend on whether the owner has switched pages yet.
    startEditing(page, page->shortTitle(index));
}

void CategoryPageSelectorView::startEditing(const PagePtr& page, const QString& fallback) {
    // A title of blanks only counts as none, and the edit starts from the fallback. Any other
    // title is offered untrimmed, as stored.
    editingPageTitle_ = trimSpacesAndTabs(page->title).isEmpty() ? fallback : page->title;
    titleEditor_->hide(); // shown anew with the new text
    if (setIsEditingPageTitle) {
        // The editor does not open here. It appears when the owner passes the flag back through
        // setState() and placeEditor() runs.
        setIsEditingPageTitle(true);
    }
}

void CategoryPageSelectorView::commitEditing(const PagePtr& page) {
    // An empty result is passed on too, so the receiver of onSaveTitle has to expect an empty
    // title.
    const QString title = trimSpacesAndTabs(editingPageTitle_);
    if (onSaveTitle) {
        onSaveTitle(page, title);
    }
    if (setIsEditingPageTitle) {
        setIsEditingPageTitle(false);
    }
}

// Drops the typed text and ends the edit without calling onSaveTitle.
void CategoryPageSelectorView::cancelEditing() {
    editingPageTitle_.clear();
    if (setIsEditingPageTitle) {
        setIsEditingPageTitle(false);
    }
}

// ---------------------------------------------------------------- Command badges

void CategoryPageSelectorView::startCommandKeyMonitor() {
    // The filter sits on the whole application, because this view takes no focus and key events go
    // to other widgets. The flag pairs each install with one removal.
    if (!monitoring_) {
        qApp->installEventFilter(this);
        monitoring_ = true;
    }
}

void CategoryPageSelectorView::stopCommandKeyMonitor() {
    if (monitoring_) {
        qApp->removeEventFilter(this);
        monitoring_ = false;
    }
}

void CategoryPageSelectorView::setCmdPressed(bool pressed) {
    if (pressed != isCmdPressed_) {
        isCmdPressed_ = pressed;
        update();
    }
}

// Serves two filters: the one on the title editor and, while the view is shown, the one on the
// application. Only Escape pressed in the editor is swallowed; other events travel on.
bool CategoryPageSelectorView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == titleEditor_ && event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
        cancelEditing();
        return true;
    }
    if (monitoring_) {
        // Command is the Control key here; other modifiers change nothing.
        const bool down = key->key() == Qt::Key_Control ? event->type() == QEvent::KeyPress
                                                        : bool(key->modifiers() & Qt::ControlModifier);
        // For the Control key itself the kind of event decides; for other keys the modifier flags
        // do. A Control released while another program had the keyboard is thus noticed at the
        // next key event.
        setCmdPressed(down);
    }
    return false;
}

void CategoryPageSelectorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startCommandKeyMonitor();
}

void CategoryPageSelectorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopCommandKeyMonitor();
    // After the filter is gone the key's release goes unseen, and the badges would still be there
    // when the view is shown again.
    setCmdPressed(false);
}

// ---------------------------------------------------------------- drawing and the pointer

bool CategoryPageSelectorView::isDark() const {
    // The bubbles lie on the part of the window's background beneath their
    // row (or on the panel of an open group).
    const double contentHeight = bubbleFrames_.isEmpty() ? 0 : bubbleHeight();
    // The same rectangle that paintEvent() fills as the row, without the overhangs, so the text
    // colour is judged by what lies under the bubbles.
    return LabelGround::isDarkUnder(this, QRectF(0, topOverhang, rowWidth(), contentHeight + 2 * rowPadding));
}

void CategoryPageSelectorView::paintEvent(QPaintEvent*) {
    if (!clickable_) {
        return; // fully transparent while a search text is entered
    }
    const bool dark = isDark();
    const QColor label = Appearance::labelColor(dark);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    // The row background, faint.
    const double contentHeight = bubbleFrames_.isEmpty() ? 0 : bubbleHeight();
    const QRectF row(0, topOverhang, rowWidth(), contentHeight + 2 * rowPadding);
    painter.save();
    // Opacity and brush alpha multiply: 0.1 times 0.3 leaves black at 0.03. The save and restore
    // around it keep the 0.1 away from the highlight and the titles.
    painter.setOpacity(0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.3f));
    painter.drawRoundedRect(row, cornerRadius, cornerRadius);
    painter.restore();

    if (highlightFrame_) {
        const QRectF h = drawnHighlight_.translated(rowPadding, topOverhang + rowPadding);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor::fromRgbF(0, 0, 0, 0.35f) : QColor::fromRgbF(1, 1, 1, 0.48f));
        painter.drawRoundedRect(h, cornerRadius, cornerRadius);
        QColor border = label;
        border.setAlphaF(0.22f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards, as a pen is centred on its path: on an edge at 0 the line covers 0
        // to 1 instead of -0.5 to 0.5.
        painter.drawRoundedRect(h.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    }
    std::vector<std::pair<qint64, QRectF>> frames;
    for (qsizetype i = 0; i < qsizetype(pages_.size()); ++i) {
        // Painted after the highlight, so the titles lie on top of it.
        bubble(i).paint(painter, bubbleRect(i), dark, label);
        frames.emplace_back(pages_[std::size_t(i)]->id, bubbleRect(i));
    }
    frameLogger_.log(*this, frames);
}

void CategoryPageSelectorView::mousePressEvent(QMouseEvent* event) {
    const auto index = bubbleAt(event->position());
    // A right click opens the menu of the bubble under it, current or not, and already on the
    // press.
    if (event->button() == Qt::RightButton && index) {
        QMenu* menu = makeCategoryMenu(*index, this);
        popUpMenu(menu);
        menu->deleteLater();
        return;
    }
    // A left press is only remembered; the release decides. A press beside the bubbles stores no
    // index and so cannot become a tap.
    pressedIndex_ = event->button() == Qt::LeftButton ? index : std::nullopt;
}

void CategoryPageSelectorView::mouseReleaseEvent(QMouseEvent* event) {
    const auto pressed = pressedIndex_;
    // Cleared before handleTap(), which may open a menu and let further events in before it
    // returns.
    pressedIndex_.reset();
    // Press and release must meet the same bubble: pressed on 2 and released on 3, nothing
    // happens.
    if (event->button() == Qt::LeftButton && pressed && bubbleAt(event->position()) == pressed) {
        handleTap(*pressed);
    }
}

void CategoryPageSelectorView::mouseMoveEvent(QMouseEvent* event) {
    handleHover(bubbleAt(event->position()));
}

void CategoryPageSelectorView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Clears the hover and, unless a drag is running, brings back the arrow cursor.
    handleHover(std::nullopt);
}

} // namespace mosaro
