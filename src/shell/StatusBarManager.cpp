/*
 * Builds the tray icon and its separate menu, and turns clicks and menu choices into calls on the
 * injected services. setupStatusBar creates icon and menu together and removeItem deletes both;
 * updateStatusBarVisibility picks between the two from the stored setting. A change of language or
 * hot key ends in rebuildMenu, which rewrites the existing actions by their position. Toggling the
 * grid and checking for updates are queued on the main queue, while About and Quit run at once.
 * Hot-key text passes through keyEquivalentFor and shortcutFor on its way to an action.
 */
#include "shell/StatusBarManager.h"

#include "platform/Appearance.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Updater.h"
#include "platform/UserDefaultsChange.h"
#include "settings/AboutPanel.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"
#include "shell/AnalyticsService.h"
#include "shell/AppDelegate.h"
#include "shell/HotkeyManager.h"
#include "shell/HotkeyNotation.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <QCursor>
#include <QPainter>
#include <QPainterPath>

namespace mosaro {
namespace {

constexpr quint64 commandMask = 1ull << 20;
constexpr quint64 optionMask = 1ull << 19;
constexpr quint64 controlMask = 1ull << 18;
constexpr quint64 shiftMask = 1ull << 17;
// F1 to F19 are consecutive from here, so functionKeyEquivalent and shortcutFor convert by plain
// addition and subtraction.
constexpr char16_t firstFunctionKey = 0xF704; // F1

struct MenuEntry {
    const char* key; // nullptr: a separator
};
// The order matters: setupStatusBar and rebuildMenu address the actions by index (0 show, 1 the
// separator, 2 updates, 3 about, 4 quit). Moving or adding an entry means changing those indexes
// too.
constexpr MenuEntry menuEntries[] = {
    {"show_mosaro_menu"}, {nullptr}, {"check_for_updates_menu"}, {"about_mosaro_menu"}, {"quit_mosaro_menu"},
};

// Image coordinates with the origin at the bottom left, as the glyph is given.
QPointF up(double x, double y) {
    // Painter coordinates grow downwards, so y is mirrored within the 18 points: y = 14.3 becomes
    // 3.7, near the top edge.
    return {x, StatusBarManager::iconPoints - y};
}

// Draws in points, not pixels; the image's device pixel ratio does the scaling. Without colour
// everything is black on transparent, because tinted keeps only the alpha.
void drawGridGlyph(QPainter& painter, bool colored) {
    painter.setRenderHint(QPainter::Antialiasing);
    if (colored) {
        QPainterPath plate;
        // The half-point inset keeps the 1-point outline whole: centred on the edge at 0.5, it
        // covers 0 to 1 and is not cut off by the image border.
        plate.addRoundedRect(QRectF(0.5, 0.5, 17, 17), 4, 4);
        painter.fillPath(plate, QColor::fromRgbF(0.14f, 0.14f, 0.14f, 0.95f));
        painter.strokePath(plate, QPen(QColor::fromRgbF(1, 1, 1, 0.35f), 1));
    }
    // Three columns and rows 5.3 apart, symmetric about the centre at 9. With squares 3.6 wide, a
    // gap of 1.7 is left in which the connecting line shows.
    constexpr double lo = 3.7, mid = 9.0, hi = 14.3;
    QPainterPath path(up(hi, hi));
    // One unbroken line: from the top right along the top, down the left side, along the bottom,
    // up to the middle of the right side and in to the centre.
    for (const QPointF& p : {up(mid, hi), up(lo, hi), up(lo, mid), up(lo, lo), up(mid, lo), up(hi, lo),
                             up(hi, mid), up(mid, mid)}) {
        path.lineTo(p);
    }
    QPen pen(colored ? QColor::fromRgbF(0.55f, 0.55f, 0.55f, 1) : QColor(Qt::black), 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(path, pen);

    struct Dot {
        double x, y;
        QColor colour;
    };
    const QColor cyan(50, 173, 230), yellow(255, 204, 0), orange(255, 149, 0), red(255, 59, 48),
        purple(175, 82, 222), blue(0, 122, 255), teal(48, 176, 199);
    const Dot dots[] = {
        {lo, hi, cyan},  {mid, hi, yellow}, {hi, hi, orange}, {lo, mid, red}, {mid, mid, purple},
        {hi, mid, blue}, {lo, lo, purple},  {mid, lo, blue},  {hi, lo, teal},
    };
    // Painted after the line, so that the squares cover it where it passes through their centres.
    for (const Dot& dot : dots) {
        QPainterPath square;
        const QPointF centre = up(dot.x, dot.y);
        square.addRoundedRect(QRectF(centre.x() - 1.8, centre.y() - 1.8, 3.6, 3.6), 0.9, 0.9);
        painter.fillPath(square, colored ? dot.colour : QColor(Qt::black));
    }
}

// A template image in the colour of labels on the tray's appearance.
QImage tinted(const QImage& image) {
    // The copy shares its pixels until the painter opens on it and detaches it, so the caller's
    // image stays as it was.
    QImage result = image;
    QPainter painter(&result);
    // SourceIn takes the colour from the fill and the alpha from the image, so the glyph's smooth
    // edges survive and the transparent parts stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in points, hence the division: 36 pixels at ratio 2 are filled as 18
    // points.
    painter.fillRect(QRectF(QPointF(), QSizeF(result.size()) / result.devicePixelRatio()),
                     Appearance::isDark() ? QColor(Qt::white) : QColor(Qt::black));
    return result;
}

} // namespace

// Each function looks up the application delegate when it is called, not here, so building the
// services does not need the delegate to exist yet.
StatusBarManager::Services StatusBarManager::Services::standard() {
    Services s;
    s.isSystemTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    s.isWindowVisible = [] {
        KeyableWindow* window = AppDelegate::shared().customWindow();
        return window && window->isVisible();
    };
    s.showWindow = [](bool show, const QString& trigger) { AppDelegate::shared().showWindow(show, trigger); };
    s.hideWindow = [](const QString& trigger, bool reactivate) {
        AppDelegate::shared().hideWindow(trigger, reactivate);
    };
    s.checkForUpdates = [] { AppDelegate::shared().updaterController().checkForUpdates(); };
    s.showAboutPanel = [] { mosaro::showAboutPanel(); };
    s.quit = [] { QCoreApplication::quit(); };
    return s;
}

StatusBarManager::StatusBarManager(Services services, UserDefaults& defaults,
                                   LanguageManager& languageManager, QObject* parent)
    : QObject(parent), services_(std::move(services)), defaults_(defaults),
      languageManager_(languageManager) {
    // The announcement comes before the switch: read the new language later.
    connect(&languageManager_, &LanguageManager::objectWillChange, this, [this] {
        // The manager may be destroyed before the queued block runs; the guarded pointer is then
        // null and the block does nothing.
        QPointer<StatusBarManager> self(this);
        MainQueue::async([self] {
            if (self) {
                self->rebuildMenu();
            }
        });
    });
    NotificationCenter::defaultCenter().addObserver(QLatin1String(HotkeyManager::updateNotification), this,
                                                    [this](const Notification&) { rebuildMenu(); });
    // The hot key is written by the preferences and by the onboarding alike:
    // the menu follows the setting itself.
    NotificationCenter::defaultCenter().addObserver(
        QLatin1String(userDefaultsDidChangeNotification), this, [this](const Notification& notification) {
            if (notification.userInfo.value(QStringLiteral("key")).toString() ==
                QLatin1String(HotkeyManager::stringDefaultsKey)) {
                rebuildMenu();
            }
        });
}

// The menu has no parent to delete it, so it has to be removed here.
StatusBarManager::~StatusBarManager() {
    removeItem();
}

StatusBarManager& StatusBarManager::shared() {
    static auto* instance = new StatusBarManager; // lives until exit
    return *instance;
}

void StatusBarManager::updateStatusBarVisibility() {
    // A setting that was never stored counts as shown; only a stored false hides the item.
    const std::optional<QVariant> stored = defaults_.object(QLatin1String(showInMenuBarKey));
    if (stored && !defaults_.boolean(QLatin1String(showInMenuBarKey))) {
        // The signal is sent only if an item really went away, so repeated calls while hidden stay
        // silent.
        if (statusBarItem_) {
            removeItem();
            emit statusBarItemChanged();
        }
        return;
    }
    if (!statusBarItem_) {
        setupStatusBar();
    }
}

// Can be called at any time, also twice: the guarded pointers become null once their objects are
// deleted, and deleting null does nothing.
void StatusBarManager::removeItem() {
    if (statusBarItem_) {
        statusBarItem_->hide();
        delete statusBarItem_.data();
    }
    delete menu_.data();
}

void StatusBarManager::setupStatusBar() {
    // Clears an earlier item and menu first, so a second call replaces them instead of leaving two
    // icons in the tray.
    removeItem();
    // A missing function counts as a tray being there; only an explicit false stops the setup.
    if (services_.isSystemTrayAvailable && !services_.isSystemTrayAvailable()) {
        // Without a tray the item stays null, so each updateStatusBarVisibility with the setting
        // on comes through here again; the flag keeps the log to one line.
        if (!reportedNoTray_) {
            reportedNoTray_ = true;
            qCInfo(MosaroLogger::ui(), "No system tray on this desktop: no menu-bar item");
        }
        emit statusBarItemChanged();
        return;
    }
    statusBarItem_ = new QSystemTrayIcon(this);
    statusBarItem_->setObjectName(QStringLiteral("status_bar_item"));
    statusBarItem_->setToolTip(QStringLiteral("Mosaro"));
    applyIconStyle();
    connect(statusBarItem_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                // A second click soon after the first comes as a double
                // click alone; it is a click all the same.
                case QSystemTrayIcon::DoubleClick:
                    // The activated signal carries no modifiers, so the keys held are asked for at
                    // this moment.
                    handleStatusBarClick(Qt::LeftButton, QGuiApplication::queryKeyboardModifiers());
                    break;
                case QSystemTrayIcon::Context:
                    handleStatusBarClick(Qt::RightButton, QGuiApplication::queryKeyboardModifiers());
                    break;
                default:
                    break;
                }
            });

    // The menu is not the tray's context menu: it opens only where the
    // click rules say so.
    menu_ = new QMenu;
    QObject::connect(menu_, &QMenu::aboutToHide, [] { qCDebug(MosaroLogger::ui(), "Menu-bar menu closed"); });
    menu_->setObjectName(QStringLiteral("status_bar_menu"));
    // A separator is an action as well, so the indexes of actions() match those of menuEntries.
    for (const MenuEntry& entry : menuEntries) {
        if (!entry.key) {
            menu_->addSeparator();
            continue;
        }
        menu_->addAction(Utils::menuText(languageManager_.localizedString(QLatin1String(entry.key))));
    }
    const QList<QAction*> items = menu_->actions();
    parseHotkeyString(items[0], hotkeyDisplayString());
    parseHotkeyString(items[4], QStringLiteral("⌘q"));
    connect(items[0], &QAction::triggered, this, &StatusBarManager::toggleGridLater);
    connect(items[2], &QAction::triggered, this, &StatusBarManager::checkForUpdatesClicked);
    connect(items[3], &QAction::triggered, this, [this] {
        if (services_.showAboutPanel) {
            services_.showAboutPanel();
        }
    });
    connect(items[4], &QAction::triggered, this, [this] {
        if (services_.quit) {
            services_.quit();
        }
    });
    statusBarItem_->show();
    qCInfo(MosaroLogger::ui(), "Menu-bar item created");
    emit statusBarItemChanged();
}

void StatusBarManager::applyIconStyle() {
    if (!statusBarItem_) {
        return;
    }
    // The tint is fixed in the pixmap when it is made: after a change of appearance or style, this
    // has to be called again for the icon to follow.
    const StatusBarImage made = makeStatusBarImage(Configuration::shared().menuBarIconStyle());
    statusBarItem_->setIcon(QIcon(QPixmap::fromImage(made.isTemplate ? tinted(made.image) : made.image)));
}

QString StatusBarManager::hotkeyDisplayString() const {
    return defaults_.string(QLatin1String(HotkeyManager::stringDefaultsKey))
        .value_or(HotkeyNotation::defaultDisplayString());
}

void StatusBarManager::rebuildMenu() {
    // Nothing to do while hidden, since setupStatusBar reads the current language and hot key
    // itself. The size check guards the access to items[4] below.
    if (!statusBarItem_ || !menu_ || menu_->actions().size() <= 4) {
        return;
    }
    const QList<QAction*> items = menu_->actions();
    // Index 1 is left out: it is the separator, whose key is null and has no text to look up.
    for (int i : {0, 2, 3, 4}) {
        items[i]->setText(
            Utils::menuText(languageManager_.localizedString(QLatin1String(menuEntries[i].key))));
    }
    parseHotkeyString(items[0], hotkeyDisplayString());
}

void StatusBarManager::handleStatusBarClick(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // Checked before the left button, so a left click with Meta held opens the menu instead of
    // toggling the grid. Other buttons without Meta do nothing.
    if (button == Qt::RightButton || modifiers.testFlag(Qt::MetaModifier)) {
        popUpMenu();
        return;
    }
    if (button == Qt::LeftButton) {
        toggleGridLater();
    }
}

// Leaves the click or menu signal first and toggles afterwards, so the window's visibility is read
// when the block runs, not when the click came.
void StatusBarManager::toggleGridLater() {
    QPointer<StatusBarManager> self(this);
    MainQueue::async([self] {
        if (self) {
            self->toggleGrid();
        }
    });
}

void StatusBarManager::popUpMenu() {
    if (!menu_ || !statusBarItem_) {
        return;
    }
    // popup returns at once, unlike exec, so the log line below is written while the menu is still
    // open.
    menu_->popup(QCursor::pos());
    qCDebug(MosaroLogger::ui(), "Menu-bar menu opened");
}

// Without isWindowVisible the grid counts as hidden, so the toggle then asks to show it.
void StatusBarManager::toggleGrid() {
    if (services_.isWindowVisible && services_.isWindowVisible()) {
        if (services_.hideWindow) {
            services_.hideWindow(QStringLiteral("status_bar"), false);
        }
    } else if (services_.showWindow) {
        services_.showWindow(true, QStringLiteral("status_bar"));
    }
}

void StatusBarManager::checkForUpdatesClicked() {
    QPointer<StatusBarManager> self(this);
    MainQueue::async([self] {
        if (!self) {
            return;
        }
        AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_update_check"));
        if (self->services_.checkForUpdates) {
            self->services_.checkForUpdates();
        }
    });
}

QString StatusBarManager::functionKeyEquivalent(const QString& text) {
    bool ok = false;
    const int number = text.mid(1).toInt(&ok);
    // Comparing with the number written back rejects spellings that toInt accepts: "F05" and "F+5"
    // both parse as 5 but do not read "5".
    if (!text.startsWith(QLatin1Char('F')) || !ok || number < 1 || number > 19 ||
        text.mid(1) != QString::number(number)) {
        return {};
    }
    return QString(QChar(char16_t(firstFunctionKey + number - 1)));
}

// Collects a mask bit for each symbol found and strips the symbols; the rest is the key. "⇧⌘F5"
// gives Shift | Command and U+F708, "⌘Q" gives Command and "q". The order of the symbols does not
// matter.
StatusBarManager::KeyEquivalent StatusBarManager::keyEquivalentFor(const QString& display) {
    KeyEquivalent result;
    struct Symbol {
        QChar symbol;
        quint64 mask;
    };
    const Symbol symbols[] = {
        {QChar(0x2318), commandMask},
        {QChar(0x2325), optionMask},
        {QChar(0x21E7), shiftMask},
        {QChar(0x2303), controlMask},
    };
    QString keyText = display;
    for (const Symbol& s : symbols) {
        if (display.contains(s.symbol)) {
            result.modifierMask |= s.mask;
        }
        keyText.remove(s.symbol);
    }
    // A lone "F" is the letter and becomes "f". A longer text starting with F must be a valid
    // function key: "F20" leaves the key empty, and shortcutFor then returns no shortcut.
    if (keyText.startsWith(QLatin1Char('F')) && keyText.size() > 1) {
        result.key = functionKeyEquivalent(keyText);
    } else {
        result.key = keyText.toLower();
    }
    return result;
}

QKeySequence StatusBarManager::shortcutFor(const KeyEquivalent& equivalent) {
    if (equivalent.key.isEmpty()) {
        return {};
    }
    int key = 0;
    const char16_t first = equivalent.key.front().unicode();
    // Function-key characters are private to this notation and are mapped by offset: U+F708 is 4
    // past the first, so Qt::Key_F1 + 4, which is F5.
    if (equivalent.key.size() == 1 && first >= firstFunctionKey && first < firstFunctionKey + 19) {
        key = Qt::Key_F1 + (first - firstFunctionKey);
    } else {
        const QKeySequence parsed =
            QKeySequence::fromString(equivalent.key.toUpper(), QKeySequence::PortableText);
        if (parsed.isEmpty()) {
            return {};
        }
        // Only the key of the first chord is used; the modifiers come from the mask alone.
        key = parsed[0].key();
    }
    int modifiers = 0;
    if (equivalent.modifierMask & commandMask) {
        modifiers |= Qt::CTRL;
    }
    if (equivalent.modifierMask & optionMask) {
        modifiers |= Qt::ALT;
    }
    if (equivalent.modifierMask & controlMask) {
        modifiers |= Qt::META;
    }
    if (equivalent.modifierMask & shiftMask) {
        modifiers |= Qt::SHIFT;
    }
    return QKeySequence(key | modifiers);
}

// An empty key yields an empty sequence, which also clears a shortcut the action had before.
void StatusBarManager::parseHotkeyString(QAction* item, const QString& display) {
    const KeyEquivalent equivalent = keyEquivalentFor(display);
    item->setProperty("keyEquivalent", equivalent.key);
    item->setProperty("modifierMask", equivalent.modifierMask);
    item->setShortcut(shortcutFor(equivalent));
    // Shown beside the title only; the tray menu has no window to own keys.
    item->setShortcutContext(Qt::WidgetShortcut);
}

StatusBarManager::StatusBarImage StatusBarManager::makeStatusBarImage(MenuBarIconStyle style, qreal ratio) {
    const int pixels = qRound(iconPoints * ratio);
    StatusBarImage made;
    made.image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Has to be set before the painter opens, so that the glyph's 18-point coordinates fill the
    // whole image: 36 pixels at ratio 2.
    made.image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and the glyph does not cover them all.
    made.image.fill(Qt::transparent);
    const bool colored = style == MenuBarIconStyle::colored;
    QPainter painter(&made.image);
    drawGridGlyph(painter, colored);
    made.isTemplate = !colored;
    return made;
}

} // namespace mosaro
