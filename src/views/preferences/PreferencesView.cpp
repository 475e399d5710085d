/*
 * Builds a two-column panel, with a list of tabs at the side and the chosen section in a scroll
 * area, and a close button over its corner. A selection in the list goes to setSelectedTab, which
 * discards the old section and has makeSection build the new one, or shows the placeholder when no
 * tab is chosen. The first show raises the active window's level, and the destructor sets it again
 * from the window mode. Language changes arrive by the manager's signal or by a Qt event, and both
 * end in retranslate.
 */
#include "views/preferences/PreferencesView.h"

#include "actions/ActionManager.h"
#include "model/MosaroState.h"
#include "settings/Configuration.h"
#include "settings/ReactiveLocalizedText.h"
#include "shell/KeyableWindow.h"
#include "views/overlays/SymbolImage.h"
#include "views/preferences/AppearanceSection.h"
#include "views/preferences/CategoriesSection.h"
#include "views/preferences/GridLayoutSection.h"
#include "views/preferences/KeyboardShortcutsSection.h"
#include "views/preferences/OthersSection.h"

#include "views/overlays/ConfirmDialog.h"
#include "views/preferences/PreferencesWidgets.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

namespace {

// The strip above and to the right of the body that leaves room for the close button. The button
// starts at x = panelWidth + 12 - 30, so it overlaps the body by 18 and stands out by 12.
constexpr int bodyPadding = 12;
constexpr int closeSize = 30;

class PanelBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints only the rounded shape; the corners stay transparent because the view around it is
    // translucent.
    void paintEvent(QPaintEvent* event) override {
        Q_UNUSED(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(path, palette().color(QPalette::Window));
    }
};

} // namespace

// Acts on whichever window is active at the moment of the call. If none is, or it is not a
// KeyableWindow, the cast gives null and nothing happens.
void setKeyWindowLevel(int level) {
    if (auto* window = qobject_cast<KeyableWindow*>(QApplication::activeWindow())) {
        window->setLevel(level);
    }
}

// The numbers travel with the names to CategoriesSection. The names are fixed English text and do
// not pass through the language manager here.
const std::vector<std::pair<int, QString>>& PreferencesView::builtInCategories() {
    static const std::vector<std::pair<int, QString>> list{
        {1, QStringLiteral("Internet")},      {2, QStringLiteral("Productivity")},
        {3, QStringLiteral("Development")},   {4, QStringLiteral("Graphics & Design")},
        {5, QStringLiteral("Entertainment")}, {6, QStringLiteral("Games")},
        {7, QStringLiteral("Social Media")},  {8, QStringLiteral("Finance")},
    };
    return list;
}

PreferencesView::PreferencesView(std::function<void()> close, ActionManager* actionManager, QWidget* parent,
                                 LanguageManager& languageManager)
    : QWidget(parent), close_(std::move(close)), actionManager_(actionManager), manager_(languageManager) {
    setObjectName(QStringLiteral("preferences_view"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());

    body_ = new PanelBody(this);
    body_->setObjectName(QStringLiteral("preferences_body"));
    body_->setGeometry(0, bodyPadding, panelWidth, panelHeight);
    auto* columns = new QHBoxLayout(body_);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    // Sidebar.
    auto* side = new QWidget(body_);
    side->setMinimumWidth(sidebarMinimumWidth);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(12, 16, 12, 12);
    sidebarTitle_ = new QLabel(side);
    sidebarTitle_->setObjectName(QStringLiteral("sidebar_title"));
    sidebarTitle_->setTextFormat(Qt::PlainText);
    sidebarTitle_->setFont(OnboardingStyle::font(font(), OnboardingStyle::TextStyle::headline, QFont::Bold));
    sideColumn->addWidget(sidebarTitle_);
    sidebar_ = new QListWidget(side);
    sidebar_->setObjectName(QStringLiteral("preferences_sidebar"));
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setIconSize(QSize(18, 18));
    for (PreferenceTab tab : allPreferenceTabs()) {
        auto* item = new QListWidgetItem(sidebar_);
        // The row carries its tab as a number, which the selection handler and retranslate turn
        // back into a PreferenceTab. The label stays empty until retranslate runs at the end of
        // the constructor.
        item->setData(Qt::UserRole, int(tab));
        const QPixmap icon = symbolImage(symbolName(tab), 14, palette().color(QPalette::Highlight));
        if (!icon.isNull()) {
            item->setIcon(QIcon(icon));
        }
    }
    sideColumn->addWidget(sidebar_);
    columns->addWidget(side);

    // Detail column.
    auto* detail = new QWidget(body_);
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 16, 0, 0);
    detailTitle_ = new QLabel(detail);
    detailTitle_->setObjectName(QStringLiteral("detail_title"));
    detailTitle_->setTextFormat(Qt::PlainText);
    detailTitle_->setFont(OnboardingStyle::font(font(), OnboardingStyle::TextStyle::title3, QFont::Bold));
    detailTitle_->setContentsMargins(16, 0, 16, 0);
    detailColumn->addWidget(detailTitle_);
    scroll_ = new QScrollArea(detail);
    scroll_->setObjectName(QStringLiteral("preferences_detail"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the width left for the content the same for short and long
    // sections.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detailColumn->addWidget(scroll_, 1);
    placeholder_ = new QWidget(detail);
    placeholder_->setObjectName(QStringLiteral("no_section_placeholder"));
    auto* placeholderColumn = new QVBoxLayout(placeholder_);
    placeholderColumn->addStretch(1);
    placeholderColumn->addWidget(PreferencesWidgets::symbolLabel(QStringLiteral("gear"), 40,
                                                                 OnboardingStyle::secondaryColor(this),
                                                                 placeholder_),
                                 0, Qt::AlignHCenter);
    auto* placeholderText =
        new ReactiveLocalizedText(LocalizationKey("select_a_category"), {}, placeholder_, manager_);
    placeholderText->setObjectName(QStringLiteral("no_section_text"));
    placeholderText->setTextFormat(Qt::PlainText);
    placeholderText->setFont(OnboardingStyle::font(font(), OnboardingStyle::TextStyle::title3, QFont::Bold));
    placeholderColumn->addWidget(placeholderText, 0, Qt::AlignHCenter);
    placeholderColumn->addStretch(1);
    detailColumn->addWidget(placeholder_, 1);
    columns->addWidget(detail, 1);

    closeButton_ = new QPushButton(this);
    closeButton_->setObjectName(QStringLiteral("preferences_close"));
    closeButton_->setFlat(true);
    closeButton_->setFixedSize(closeSize, closeSize);
    // Clicking the button does not take the keyboard focus from a control in the panel, and Tab
    // passes it by.
    closeButton_->setFocusPolicy(Qt::NoFocus);
    const QPixmap xmark = symbolImage(QStringLiteral("xmark"), 16, palette().color(QPalette::WindowText));
    if (xmark.isNull()) {
        closeButton_->setText(QStringLiteral("✕"));
    } else {
        closeButton_->setIcon(QIcon(xmark));
    }
    // The radius of 15 is half of closeSize and makes the button round, so the two must change
    // together.
    closeButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 15px; "
                                               "background: rgba(128, 128, 128, 90); }"));
    // Over the body's top-right corner.
    closeButton_->move(panelWidth + bodyPadding - closeSize, 0);
    // Keeps the button above the body, which it partly overlaps.
    closeButton_->raise();
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        if (close_) {
            close_();
        }
    });

    // Connected after the rows were added, so filling the list cannot trigger it. An empty
    // selection becomes no tab, which brings up the placeholder.
    connect(sidebar_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = sidebar_->selectedItems();
        if (selected.isEmpty()) {
            setSelectedTab(std::nullopt);
        } else {
            setSelectedTab(PreferenceTab(selected.first()->data(Qt::UserRole).toInt()));
        }
    });
    connect(&manager_, &LanguageManager::currentLanguageChanged, this, &PreferencesView::retranslate);
    setSelectedTab(PreferenceTab::appearance);
    retranslate();
}

PreferencesView::~PreferencesView() {
    // A panel that was never shown did not raise the level, so it must not set one here either.
    if (raisedLevel_) {
        // The mode is read now: a mode changed while the panel was open counts.
        setKeyWindowLevel(Configuration::shared().windowMode() == WindowMode::fullScreen
                              ? KeyableWindow::levelGrid
                              : KeyableWindow::levelNormal);
    }
}

QSize PreferencesView::sizeHint() const {
    return {panelWidth + bodyPadding, panelHeight + bodyPadding};
}

void PreferencesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Raises the level once in the life of the view; later shows leave it as it is.
    if (!raisedLevel_) {
        raisedLevel_ = true;
        setKeyWindowLevel(floatingLevel);
    }
}

// Left empty on purpose of transparency: the body paints itself, and the strip around it must show
// what lies behind the panel.
void PreferencesView::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
}

void PreferencesView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
}

QString PreferencesView::title(PreferenceTab tab) const {
    // The sidebar's label of the tab.
    return manager_.localizedString(rawValue(tab));
}

// Brings the list, the titles and the detail column in line with the tab. It is reached from the
// list's own signal as well as directly, so it has to cope with a row that is already selected.
void PreferencesView::setSelectedTab(std::optional<PreferenceTab> tab) {
    // An equal tab ends the call only if its section exists or no tab is wanted. A tab that is set
    // but has no section yet still gets one built.
    if (tab == selectedTab_ && (section_ || !tab)) {
        return;
    }
    selectedTab_ = tab;
    {
        // Without the block, clearSelection would emit itemSelectionChanged and re-enter this
        // method with no tab, in the middle of the change.
        const QSignalBlocker block(sidebar_);
        sidebar_->clearSelection();
        if (tab) {
            // The enum's number serves as the row, which holds because allPreferenceTabs lists the
            // tabs in enum order: keyboard is 3 and sits in row 3.
            sidebar_->setCurrentRow(int(*tab));
            sidebar_->item(int(*tab))->setSelected(true);
        }
    }
    // A section starts afresh every time its tab is chosen.
    if (section_) {
        // Hidden at once, since deleteLater leaves the section alive until control returns to the
        // event loop.
        section_->hide();
        section_->deleteLater();
        section_ = nullptr;
    }
    // takeWidget hands the old holder back without deleting it, so it has to be disposed of here.
    if (QWidget* old = scroll_->takeWidget()) {
        old->deleteLater();
    }
    scroll_->setVisible(tab.has_value());
    detailTitle_->setVisible(tab.has_value());
    placeholder_->setVisible(!tab.has_value());
    if (!tab) {
        return;
    }
    // The holder gives the section its margins, and the stretch under it keeps a short section at
    // the top instead of spreading it over the height.
    auto* holder = new QWidget;
    auto* padded = new QVBoxLayout(holder);
    padded->setContentsMargins(16, 16, 16, 16);
    section_ = makeSection(*tab);
    padded->addWidget(section_);
    padded->addStretch(1);
    // The scroll area takes ownership of the holder and, through it, of the section. It is handed
    // over only after its layout is in place, as QScrollArea requires for the contents to show.
    scroll_->setWidget(holder);
    detailTitle_->setText(title(*tab));
}

// The sections are made without a parent; adding one to the holder's layout in setSelectedTab
// gives it one. They share the view's language manager, while their other services are the shared
// instances.
QWidget* PreferencesView::makeSection(PreferenceTab tab) {
    switch (tab) {
    case PreferenceTab::appearance:
        return new AppearanceSection(nullptr, Configuration::shared(), manager_);
    case PreferenceTab::gridLayout:
        return new GridLayoutSection(actionManager_, nullptr, Configuration::shared(), manager_);
    case PreferenceTab::categories:
        return new CategoriesSection(builtInCategories(), nullptr, CategoryManager::shared(), manager_);
    case PreferenceTab::keyboard:
        return new KeyboardShortcutsSection(nullptr, HotCornerMonitor::shared(),
                                            PinchGestureMonitor::shared(), manager_);
    case PreferenceTab::others:
        return new OthersSection(actionManager_, nullptr, Configuration::shared(), manager_);
    }
    // Reached only by a value outside the enum, since each tab returns above.
    return nullptr;
}

// Sets the first texts as well as later ones. Each row's label comes from the tab stored in it,
// not from its position. With no tab chosen the detail title is hidden, so it keeps its old text
// until setSelectedTab writes a new one.
void PreferencesView::retranslate() {
    sidebarTitle_->setText(manager_.localizedString(LocalizationKey("settings_title")));
    for (int i = 0; i < sidebar_->count(); ++i) {
        QListWidgetItem* item = sidebar_->item(i);
        item->setText(manager_.localizedString(rawValue(PreferenceTab(item->data(Qt::UserRole).toInt()))));
    }
    if (selectedTab_) {
        detailTitle_->setText(title(*selectedTab_));
    }
}

} // namespace mosaro
