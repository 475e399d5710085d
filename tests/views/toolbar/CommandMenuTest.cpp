// The top toolbar's command menu over a real grid state: the rows and their
// order, the import submenu, and what each row does once clicked.

#include "model/MosaroAppNode.h"
#include "platform/Dialogs.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/Utils.h"
#include "support/BuiltStringTables.h"
#include "support/GridStateFixture.h"
#include "views/main/TextFit.h"
#include "views/toolbar/EditModeToolbarView.h"
#include "views/toolbar/HamburgerMenuItem.h"
#include "views/toolbar/HamburgerMenuView.h"
#include "views/toolbar/SearchField.h"
#include "views/toolbar/SearchToolbarView.h"
#include "views/toolbar/ToolbarIconButton.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrlQuery>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Opens the toolbar's command menu, picks rows and checks what reaches the outside: callbacks,
// services and file panels write into one log, so the order of their effects can be compared,
// while alerts are kept apart. SetUp() opens a grid and installs the handlers before it builds the
// toolbar. The toolbar gets raw pointers from inputs(), so a test that replaces the grid or the
// toast manager builds a new toolbar too. A test usually goes through openMenu() and clickRow(),
// then reads the log, the analytics events or toastTexts(), which first runs the queued work.
class CommandMenuTest : public GridStateTest {
protected:
    QStringList log; // what reached the grid screen and the outside world
    std::vector<Dialogs::Alert> alerts;
    // An index into the alert's buttons: the import confirmation lists "import" and then "cancel",
    // so 0 confirms and 1 declines.
    int alertAnswer = 1; // "cancel"
    QStringList panelTitles;
    bool urlsOpen = true; // whether something on the machine opens URLs
    std::unique_ptr<SearchToolbarView> toolbar;
    bool preferencesShown = false;

    void SetUp() override {
        GridStateTest::SetUp();
        open(tree({{"Alpha", "Beta"}}));
        Dialogs::setAlertHandler([this](const Dialogs::Alert& a) {
            alerts.push_back(a);
            return alertAnswer;
        });
        // Records the panel and returns no path, which is what a user who cancels the dialog would
        // give, so no file is read or written.
        Dialogs::setFilePanelHandler([this](const Dialogs::FilePanel& panel) -> std::optional<QString> {
            log << (panel.kind == Dialogs::FilePanel::Kind::open ? "open panel" : "save panel");
            panelTitles << panel.title;
            return std::nullopt;
        });
        SearchToolbarView::Services services;
        services.checkForUpdates = [this] { log << "updates"; };
        services.showAboutPanel = [this] { log << "about"; };
        services.openURL = [this](const QUrl& url) {
            // Only the scheme is logged, which is enough to tell the help page (https) from the
            // feedback mail (mailto).
            log << "url " + url.scheme();
            return urlsOpen;
        };
        services.quit = [this] { log << "quit"; };
        SearchToolbarView::setServices(services);
        toolbar = std::make_unique<SearchToolbarView>(inputs());
        toolbar->resize(800, 60);
        toolbar->show();
    }

    void TearDown() override {
        // The toolbar goes first, while the state, the manager and the toasts it points to still
        // exist. The handlers and services are taken out next, because they capture this fixture
        // and are kept outside it.
        toolbar.reset();
        SearchToolbarView::setServices(std::nullopt);
        Dialogs::setAlertHandler({});
        Dialogs::setFilePanelHandler({});
        GridStateTest::TearDown();
    }

    // Reads the fixture's pointers at the moment of the call. A toolbar built earlier therefore
    // keeps the old ones after a member has been replaced.
    SearchToolbarView::Inputs inputs() {
        SearchToolbarView::Inputs in;
        in.database = state.get();
        in.actionManager = manager.get();
        in.toastManager = toasts.get();
        in.onRemoveSelectedItems = [this] { log << "remove"; };
        in.onRename = [this](const ItemPtr& item) { log << "rename " + item->title; };
        in.onShowLanguageSelection = [this] { log << "language"; };
        // Makes a callback that logs its name with " on" or " off". The name is held as a bare
        // pointer, so it has to be a string literal or live as long as the callback.
        auto flag = [this](const char* name) {
            return [this, name](bool v) { log << QString::fromLatin1(name) + (v ? " on" : " off"); };
        };
        // Unlike the other flags this one also remembers its value, because the preferences row
        // reads it back through showPreferences to decide which way to toggle.
        in.setShowPreferences = [this](bool v) {
            preferencesShown = v;
            log << QStringLiteral("preferences ") + (v ? "on" : "off");
        };
        in.showPreferences = [this] { return preferencesShown; };
        in.setShowMissingAppsPopup = flag("missing");
        in.setShowHamburgerMenu = flag("menu");
        in.setShowRebuildConfirm = flag("rebuild");
        in.setShowSortDialog = flag("sort");
        return in;
    }

    HamburgerMenuView* menu() const { return toolbar->hamburgerMenu(); }

    void openMenu() {
        QTest::mouseClick(menu()->menuButton(), Qt::LeftButton);
        ASSERT_TRUE(menu()->showMenuPopover());
    }

    // The row must exist and be enabled before the click, so a missing or disabled row fails here
    // and not later as a command without effect.
    void clickRow(const QString& key) {
        HamburgerMenuItem* row = menu()->row(key);
        ASSERT_TRUE(row) << key.toStdString();
        ASSERT_TRUE(row->isEnabled()) << key.toStdString();
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }

    // Runs the main queue and then the pending events, so work put off by a command has finished
    // before the toasts are read. Checks on the results of such work belong after this call.
    QStringList toastTexts() {
        MainQueue::drain();
        QCoreApplication::processEvents();
        QStringList out;
        for (const Toast& t : toasts->toasts()) {
            out << t.message + (t.type == ToastType::success ? " (success)" : " (error)");
        }
        return out;
    }
};

// Joins the key of a row with its shortcut if it has one: "quit ⌘Q", but plain "help".
QStringList keys(const std::vector<HamburgerMenuItem*>& rows) {
    QStringList out;
    for (HamburgerMenuItem* row : rows) {
        out << row->titleKey() + (row->shortcut() ? " " + *row->shortcut() : QString());
    }
    return out;
}

} // namespace

TEST_F(CommandMenuTest, RowsInMenuOrderAndTheImportSubmenuStaysOpenUntilUsed) {
    openMenu();
    EXPECT_TRUE(menu()->popover()->isVisible());
    // The expanded import row and the later reopening aside, opening the menu must report its flag
    // exactly once.
    EXPECT_EQ(log, QStringList{"menu on"});
    const QStringList collapsed{"import_launchpad_db",
                                "load_grid_file ⌘O",
                                "save_grid_file ⌘S",
                                "rebuild_from_scratch",
                                "regenerate_icons",
                                "sort_everything",
                                "sort_dialog_menu_item",
                                "preferences ⌘,",
                                "language_selection",
                                "check_for_updates_menu",
                                "help",
                                "send_feedback",
                                "about_mosaro",
                                "quit ⌘Q"};
    EXPECT_EQ(keys(menu()->visibleRows()), collapsed);
    EXPECT_EQ(menu()->row("import_launchpad_db")->chevron(), QStringLiteral("chevron.down"));

    clickRow("import_launchpad_db");
    QStringList expanded = collapsed;
    // Both go in at index 1, so the second insert pushes the first down: the expected order is
    // import_launchpad_db, import_from_sequoia, import_from_app_store_version.
    expanded.insert(1, "import_from_app_store_version");
    expanded.insert(1, "import_from_sequoia");
    EXPECT_EQ(keys(menu()->visibleRows()), expanded);
    EXPECT_EQ(menu()->row("import_launchpad_db")->chevron(), QStringLiteral("chevron.up"));
    EXPECT_TRUE(menu()->showMenuPopover()) << "expanding keeps the popover open";
    EXPECT_TRUE(menu()->row("import_from_sequoia")->isIndented());

    // Closed some other way and opened again: still expanded.
    toolbar->setShowHamburgerMenu(false);
    // Closing through the flag leaves the submenu as it was; picking one of its rows is what
    // collapses it.
    toolbar->setShowHamburgerMenu(true);
    EXPECT_EQ(keys(menu()->visibleRows()), expanded);

    clickRow("import_launchpad_db");
    EXPECT_EQ(keys(menu()->visibleRows()), collapsed);
}

TEST_F(CommandMenuTest, EachRowClosesThePopoverAndRunsItsCommand) {
    struct Case {
        const char* row;
        // Starts after the two entries every row shares: the popover reports its closing before
        // the command runs, so a command that opens a dialog does so with the menu already gone.
        QStringList log; // after "menu on", "menu off"
        QStringList events;
        QStringList toasts;
    };
    const QString regenerated = localized("icons_regenerated_successfully") + " (success)";
    const std::vector<Case> cases = {
        {"load_grid_file", {"open panel"}, {"mosaromac_grid_loaded"}, {}},
        {"save_grid_file", {"save panel"}, {"mosaromac_grid_saved"}, {}},
        {"rebuild_from_scratch", {"rebuild on"}, {}, {}},
        {"regenerate_icons", {}, {}, {regenerated}},
        {"sort_dialog_menu_item", {"sort on"}, {}, {}},
        {"preferences", {"preferences on"}, {}, {}},
        {"language_selection", {"language"}, {}, {}},
        {"check_for_updates_menu", {"updates"}, {"mosaromac_update_check"}, {}},
        {"help", {"url https"}, {}, {}},
        {"send_feedback", {"url mailto"}, {}, {}},
        {"about_mosaro", {"about"}, {}, {}},
        {"quit", {"quit"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        log.clear();
        // A new recorder for each row, so eventNames() holds only what this row has sent.
        analytics = std::make_shared<RecordingAnalytics>();
        AnalyticsService::shared().setClient(analytics);
        openMenu();
        clickRow(c.row);
        EXPECT_FALSE(menu()->showMenuPopover());
        EXPECT_FALSE(menu()->popover()->isVisible());
        // For "quit" the whole log is "menu on", "menu off", "quit"; the order counts as much as
        // the entries.
        EXPECT_EQ(log, (QStringList{"menu on", "menu off"} + c.log));
        EXPECT_EQ(eventNames(), c.events);
        EXPECT_EQ(toastTexts(), c.toasts);
        toasts = std::make_unique<ToastManager>(); // a clean slate for the next row
        // Needed after the toast manager is replaced, since the toolbar still points to the old
        // one. It also gives the next row a closed menu.
        toolbar = std::make_unique<SearchToolbarView>(inputs());
        toolbar->show();
    }
}

TEST_F(CommandMenuTest, SortEverythingSortsTheWholeGridThroughTheActionManager) {
    // Two pages and a folder, all out of order, so the result shows whether the sort crosses pages
    // and enters folders.
    open(tree({{"Zulu", "Alpha"}, {"Mike", "G[Yankee,Bravo]"}}));
    toolbar = std::make_unique<SearchToolbarView>(inputs());
    openMenu();
    clickRow("sort_everything");
    // Mike from the second page now stands before Zulu from the first, and inside G Bravo comes
    // before Yankee.
    EXPECT_EQ(layout(root()), "Alpha G(Bravo Yankee) Mike Zulu");
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].name, "mosaromac_grid_sorted");
    // The source tells this direct sort from others in the analytics.
    EXPECT_EQ(events()[0].properties.value("source"), "quick");
}

TEST_F(CommandMenuTest, PreferencesRowTogglesTheFlagAndIsDisabledWithoutAnOwner) {
    // Starts from shown, so the click must report false; the table of commands above covers the
    // way from hidden to shown.
    preferencesShown = true;
    openMenu();
    clickRow("preferences");
    EXPECT_FALSE(preferencesShown);

    // No preferences overlay and no language picker wired: the rows stay, disabled, and do nothing.
    SearchToolbarView::Inputs in = inputs();
    // An empty callback stands for an owner that is not there, and the row is disabled because of
    // it.
    in.setShowPreferences = {};
    in.onShowLanguageSelection = {};
    toolbar = std::make_unique<SearchToolbarView>(in);
    toolbar->show();
    log.clear();
    openMenu();
    for (const char* key : {"preferences", "language_selection"}) {
        HamburgerMenuItem* row = menu()->row(key);
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->isEnabled()) << key;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }
    // Nothing follows "menu on": the clicks neither ran a command nor closed the menu.
    EXPECT_EQ(log, QStringList{"menu on"});
    EXPECT_TRUE(menu()->showMenuPopover());
}

TEST_F(CommandMenuTest, ImportAsksFirstWhenTheSourceExistsAndCancelChangesNothing) {
    // No system database: the import runs at once and reports the missing file itself.
    openMenu();
    clickRow("import_launchpad_db");
    clickRow("import_from_sequoia");
    EXPECT_FALSE(menu()->showImportSubmenu()) << "the submenu collapses before the import runs";
    // Exactly one alert, the one about the missing file. A confirmation before it would make two.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, localized("import_db_not_found_title"));
    EXPECT_TRUE(state->isReady());

    // With the file there, a confirmation comes first; cancelling keeps the grid.
    const QString source = Utils::systemLaunchpadDatabasePath();
    // QFile::copy() does not create directories, so the folder of the source has to be made first.
    // The copied file is the grid's own database, which gives the import a real one to read.
    QDir().mkpath(QFileInfo(source).absolutePath());
    ASSERT_TRUE(QFile::copy(dbPath, source));
    alerts.clear();
    alertAnswer = 1;
    openMenu();
    clickRow("import_launchpad_db");
    clickRow("import_from_sequoia");
    // Again a single alert, now the question. After "cancel" the state must be ready at once, as
    // no import has begun.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, localized("confirm_import_title"));
    EXPECT_EQ(alerts[0].informativeText, localized("confirm_import_message"));
    EXPECT_EQ(alerts[0].buttons, (QStringList{localized("import"), localized("cancel")}));
    EXPECT_EQ(alerts[0].style, Dialogs::Alert::Style::warning);
    EXPECT_TRUE(state->isReady());
    EXPECT_EQ(state->state(), MosaroState::State::ready);

    // Confirming starts the import: the grid goes into its loading phase.
    alerts.clear();
    // Picks the first button, "import".
    alertAnswer = 0;
    openMenu();
    clickRow("import_launchpad_db");
    clickRow("import_from_sequoia");
    ASSERT_EQ(alerts.size(), 1u);
    // The import does not finish within the click: the state is not ready directly afterwards. The
    // test then waits until it is ready again, so that it does not end in the middle of the
    // import.
    EXPECT_FALSE(state->isReady());
    settle([&] { return state->isReady(); });
}

TEST_F(CommandMenuTest, AppStoreImportWithoutItsDatabaseWarnsWithItsOwnMessage) {
    openMenu();
    clickRow("import_launchpad_db");
    clickRow("import_from_app_store_version");
    ASSERT_EQ(alerts.size(), 1u);
    // The text is checked, not the title, because it is the text that names the App Store source.
    EXPECT_EQ(alerts[0].informativeText, localized("import_appstore_not_found_message"));
}

TEST_F(CommandMenuTest, RegeneratingIconsForgetsCachedIconsAndFailureShowsAnErrorToast) {
    AppPtr alpha = std::static_pointer_cast<MosaroAppNode>(item("Alpha"));
    // A non-null image put in by hand, so that an emptied cache can be told from one that was
    // never filled.
    alpha->iconCache = QImage(4, 4, QImage::Format_ARGB32);
    int changes = 0;
    QObject::connect(state.get(), &MosaroState::objectWillChange, [&] { ++changes; });
    toolbar->regenerateIcons();
    toolbar->regenerateIcons();
    // Both calls have returned, yet nothing has changed: the clearing waits in the main queue
    // until toastTexts() drains it.
    EXPECT_EQ(changes, 0) << "the work runs on a later turn of the main queue";
    const QString ok = localized("icons_regenerated_successfully") + " (success)";
    EXPECT_EQ(toastTexts(), (QStringList{ok, ok}));
    EXPECT_TRUE(alpha->iconCache.isNull());
    // Two calls give two toasts and two signals, so requests waiting together are not merged into
    // one.
    EXPECT_EQ(changes, 2);

    // The cache table cannot be cleared: an error toast and no change signal.
    state->db()->drainPersistenceQueue();
    {
        // The inner block closes this connection before the icons are regenerated, so the failure
        // comes from the missing table and not from a second open connection.
        SQLite::Database other(dbPath.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("DROP TABLE image_cache");
    }
    toasts = std::make_unique<ToastManager>();
    toolbar = std::make_unique<SearchToolbarView>(inputs());
    // The first half emptied the cache, so it is filled again; otherwise the last check could not
    // show that a failure leaves icons alone.
    alpha->iconCache = QImage(4, 4, QImage::Format_ARGB32);
    changes = 0;
    toolbar->regenerateIcons();
    // Read before the other checks because this call runs the queued work; without it they would
    // pass with nothing done.
    const QStringList shown = toastTexts();
    EXPECT_EQ(shown, QStringList{localized("failed_to_regenerate_icons") + " (error)"});
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(alpha->iconCache.isNull()) << "icons stay when the table could not be cleared";
}

TEST_F(CommandMenuTest, LoadAndSaveDoNothingOnceTheStateIsGone) {
    // Only the action manager loses its state; the toolbar keeps its own pointer. Load and save
    // must stop before they open a panel or send an event.
    manager->setAppState(nullptr);
    toolbar->loadGrid();
    toolbar->saveGrid();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(eventNames().isEmpty());
}

TEST_F(CommandMenuTest, FeedbackMailCarriesVersionBuildAndSystemAndSurvivesDecoding) {
    // The system name holds spaces and an ampersand on purpose: unescaped, "&" would end the body
    // and start a new query item.
    const QUrl url = SearchToolbarView::feedbackMailURL(
        QVariantMap{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", 42}}, "Debian 12 & co");
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), SearchToolbarView::feedbackEmailAddress());
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Mosaro Feedback");
    // The version is given as a string and appears as 2.1, while the build is given as the number
    // 42 and comes out as "Unknown": only a string counts here.
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded),
              "\n---\nMosaro Rudaru Version: 2.1\nBuild: Unknown\nmacOS: Debian 12 & co");
}

TEST_F(CommandMenuTest, EditModeAddsTheEditToolbarAfterASeparator) {
    // Outside edit mode both widgets do not exist at all, rather than being hidden.
    EXPECT_EQ(toolbar->editModeToolbar(), nullptr);
    EXPECT_EQ(toolbar->separator(), nullptr);
    state->setIsEditMode(true);
    ASSERT_NE(toolbar->editModeToolbar(), nullptr);
    ASSERT_NE(toolbar->separator(), nullptr);
    // Lets the layout place the new widgets; their geometry means nothing before that.
    QCoreApplication::processEvents();
    const int menuRight = toolbar->hamburgerMenu()->geometry().right();
    // QRect::right() is left plus width minus 1, so one more is taken off to get the gap. With a
    // menu ending at 39 and a field starting at 50 the gap is 50 - 39 - 1 = 10.
    EXPECT_EQ(toolbar->searchField()->geometry().left() - menuRight - 1, SearchToolbarView::capsuleSpacing);
    EXPECT_LT(toolbar->searchField()->geometry().right(), toolbar->separator()->geometry().left());
    EXPECT_LT(toolbar->separator()->geometry().right(), toolbar->editModeToolbar()->geometry().left());

    state->setIsEditMode(false);
    EXPECT_EQ(toolbar->editModeToolbar(), nullptr);
    EXPECT_EQ(toolbar->separator(), nullptr);
}

TEST_F(CommandMenuTest, HelpAndFeedbackSayWhenNothingCanOpenThem) {
    // The service still gets the URL but answers false, and that answer is what has to lead to the
    // toast.
    urlsOpen = false;
    const struct {
        const char* row;
        QString toast;
    } cases[] = {
        {"help", localizedFormat("could_not_open_help_page", SearchToolbarView::helpPageURL()) + " (error)"},
        {"send_feedback",
         localizedFormat("could_not_open_feedback_mail", SearchToolbarView::feedbackEmailAddress()) +
             " (error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        toasts = std::make_unique<ToastManager>();
        toolbar = std::make_unique<SearchToolbarView>(inputs());
        toolbar->show();
        openMenu();
        clickRow(c.row);
        // The text carries the address that could not be opened, so the user can still reach it by
        // hand.
        EXPECT_EQ(toastTexts(), QStringList{c.toast});
    }
}

TEST_F(CommandMenuTest, LoadAndSaveRowsUseTheWordsOfTheirFileDialogsInEveryLanguage) {
    // English: the row is the dialog's own title followed by an ellipsis.
    openMenu();
    // Read while the menu is open, before the click closes it and brings up the panel whose title
    // it is compared with.
    const QString loadRow = menu()->row("load_grid_file")->titleLabel()->text();
    clickRow("load_grid_file");
    openMenu();
    const QString saveRow = menu()->row("save_grid_file")->titleLabel()->text();
    clickRow("save_grid_file");
    // Guards the two index accesses below. The titles arrive in click order: load first, then
    // save.
    ASSERT_EQ(panelTitles.size(), 2);
    EXPECT_EQ(loadRow, panelTitles[0] + "…");
    EXPECT_EQ(saveRow, panelTitles[1] + "…");

    // Each language names the file after its own word for the grid.
    const struct {
        const char* code;
        const char* load;
        const char* save;
    } cases[] = {
        {"en", "Load Grid File…", "Save Grid File…"},
        {"de", "Rasterdatei laden…", "Rasterdatei sichern…"},
        {"nl", "Rasterbestand laden…", "Rasterbestand bewaren…"},
        {"fr", "Charger un fichier de grille…", "Enregistrer le fichier de grille…"},
        {"it", "Carica file della griglia…", "Salva file della griglia…"},
        {"hu", "Rácsfájl betöltése…", "Rácsfájl mentése…"},
        {"ja", "グリッドファイルを読み込む…", "グリッドファイルを保存…"},
        {"zh-Hans", "载入网格文件…", "存储网格文件…"},
    };
    // The wording is checked table by table through tableText(), which is given the language code;
    // the running menu is not switched for this.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(tableText(c.code, "load_grid_file"), QString::fromUtf8(c.load));
        EXPECT_EQ(tableText(c.code, "save_grid_file"), QString::fromUtf8(c.save));
    }
}

TEST_F(CommandMenuTest, ShortcutsNameTheKeysThatWorkInTheChosenLanguage) {
    openMenu();
    // The keys are Ctrl and a letter here; German keyboards call it Strg.
    const struct {
        const char* code;
        const char* ctrl;
    } languages[] = {{"en", "Ctrl+"}, {"de", "Strg+"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.code);
        // The menu is open during the switch, so the labels on show have to change, not only those
        // of a menu built later.
        LanguageManager::shared().setCurrentLanguage(QString::fromLatin1(language.code));
        const struct {
            const char* row;
            const char* key;
        } rows[] = {{"load_grid_file", "O"}, {"save_grid_file", "S"}, {"preferences", ","}, {"quit", "Q"}};
        for (const auto& r : rows) {
            SCOPED_TRACE(r.row);
            // Looked up again for each language, so no row is carried over a switch.
            HamburgerMenuItem* row = menu()->row(r.row);
            ASSERT_TRUE(row);
            // The modifier and the letter sit in separate labels, and only these are translated.
            // The row's shortcut() is another matter: it is written with the Command sign, as the
            // list of rows in the first test shows.
            QLabel* name = row->shortcutModifiersLabel();
            QLabel* letter = row->shortcutKeyLabel();
            ASSERT_TRUE(name && letter);
            EXPECT_EQ(name->text(), QString::fromUtf8(language.ctrl));
            EXPECT_EQ(letter->text(), QString::fromLatin1(r.key));
            EXPECT_FALSE((name->text() + letter->text()).contains(QChar(0x2318))) << "a Command sign";
            // QFontInfo tells which font was really chosen, while QFont would only repeat what was
            // asked for.
            EXPECT_EQ(QFontInfo(name->font()).pixelSize(), 12);
            EXPECT_EQ(QFontInfo(letter->font()).pixelSize(), 12);
            EXPECT_TRUE(QFontInfo(letter->font()).fixedPitch());
        }
    }
    // The manager is shared by the whole process, so the language is put back for the tests that
    // follow.
    LanguageManager::shared().setCurrentLanguage(QStringLiteral("en"));
}

TEST_F(CommandMenuTest, TheOpenMenuAnswersUpDownAndReturnAndKeepsOtherKeys) {
    openMenu();
    QWidget* popover = menu()->popover();
    // The enabled rows on show, top to bottom, as Down walks them.
    QStringList walkable;
    for (HamburgerMenuItem* row : menu()->visibleRows()) {
        if (row->isEnabled()) {
            walkable << row->titleKey();
        }
    }
    ASSERT_GE(walkable.size(), 3);
    // An empty string means that no row is highlighted, so the steps can compare plain text
    // without a null check.
    const auto keyRow = [&] { return menu()->keyRow() ? menu()->keyRow()->titleKey() : QString(); };
    struct Step {
        Qt::Key key;
        QString row; // highlighted afterwards
    };
    // Down from nothing lands on row 0, then on 1 and 2; Up goes back to 1, and the letter A
    // leaves it there.
    const Step steps[] = {
        {Qt::Key_Down, walkable[0]}, {Qt::Key_Down, walkable[1]}, {Qt::Key_Down, walkable[2]},
        {Qt::Key_Up, walkable[1]},   {Qt::Key_A, walkable[1]},
    };
    EXPECT_EQ(keyRow(), "");
    for (const Step& s : steps) {
        QTest::keyClick(popover, s.key);
        EXPECT_EQ(keyRow(), s.row);
        EXPECT_TRUE(menu()->showMenuPopover());
    }
    // Looks at every visible row, so a highlight left behind on a row passed earlier would be
    // found.
    for (HamburgerMenuItem* row : menu()->visibleRows()) {
        EXPECT_EQ(row->isKeyHighlighted(), row->titleKey() == walkable[1]) << row->titleKey().toStdString();
    }
    EXPECT_EQ(log, QStringList{"menu on"}) << "a key other than Return chose a row";

    // Return chooses the highlighted row, as a click would; the menu opens
    // again with nothing highlighted.
    log.clear();
    QTest::keyClick(popover, Qt::Key_Return);
    EXPECT_FALSE(menu()->showMenuPopover());
    ASSERT_FALSE(log.isEmpty());
    // The log was cleared while the menu was open, so it begins with the closing. The highlighted
    // row is load_grid_file, and its "open panel" follows as the second entry.
    EXPECT_EQ(log.front(), "menu off");
    EXPECT_GT(log.size(), 1) << "Return ran no command";
    openMenu();
    EXPECT_EQ(keyRow(), "");
    // Up from nothing starts at the bottom row.
    QTest::keyClick(popover, Qt::Key_Up);
    EXPECT_EQ(keyRow(), walkable.back());
}

// Started in English and switched at run time, the open menu is as wide as
// when it is built in the new language, and every row's title is whole.
TEST_F(CommandMenuTest, ALanguageSwitchGivesTheMenuTheWidthOfItsNewRows) {
    // Lists the titles that do not fit their labels, with needed and available width, so a failure
    // names the row to look at. An empty list means every visible title is whole.
    const auto rowsCut = [](HamburgerMenuView* view) {
        QStringList cut;
        for (HamburgerMenuItem* row : view->visibleRows()) {
            for (const TextFit& fit : TextFit::measure(*row->titleLabel())) {
                if (!fit.fits()) {
                    cut << QStringLiteral("%1 needs %2 of %3")
                               .arg(fit.text)
                               .arg(fit.needed.width())
                               .arg(fit.room.width());
                }
            }
        }
        return cut;
    };
    for (const char* code : {"de", "fr", "hu", "it", "nl", "ja"}) {
        SCOPED_TRACE(code);
        LanguageManager::shared().setCurrentLanguage(QStringLiteral("en"));
        // Built while the language is English, so each pass starts from the same width and the
        // switch happens on a living menu.
        toolbar = std::make_unique<SearchToolbarView>(inputs());
        toolbar->resize(800, 60);
        toolbar->show();
        // Opened once in English, then switched while closed and while open.
        openMenu();
        toolbar->setShowHamburgerMenu(false);
        // Taken while the popover is closed, after it has been laid out once in English. Later
        // widths are measured against it.
        const int english = menu()->popover()->width();
        LanguageManager::shared().setCurrentLanguage(QString::fromLatin1(code));
        // Gives the change of width a chance to happen before the popover is measured or opened.
        QCoreApplication::processEvents();
        openMenu();
        const int switched = menu()->popover()->width();
        // Width alone would not do: the popover could have grown and still cut a title short.
        EXPECT_TRUE(rowsCut(menu()).isEmpty()) << rowsCut(menu()).join("; ").toStdString();
        LanguageManager::shared().setCurrentLanguage(QStringLiteral("en"));
        QCoreApplication::processEvents();
        // The menu has to shrink as well as grow; one that only widened would keep the longer
        // language's width here.
        EXPECT_EQ(menu()->popover()->width(), english) << "the open menu follows the switch back";
        LanguageManager::shared().setCurrentLanguage(QString::fromLatin1(code));
        QCoreApplication::processEvents();
        EXPECT_EQ(menu()->popover()->width(), switched);
        toolbar->setShowHamburgerMenu(false);

        // A second toolbar, built with the language already chosen, supplies the width the
        // switched menu should have reached.
        toolbar = std::make_unique<SearchToolbarView>(inputs());
        toolbar->resize(800, 60);
        toolbar->show();
        openMenu();
        EXPECT_EQ(switched, menu()->popover()->width());
        // Keeps the equality above from being empty: a popover of fixed width would pass it, but
        // these languages need more room than English.
        EXPECT_GT(switched, english);
        toolbar->setShowHamburgerMenu(false);
    }
    LanguageManager::shared().setCurrentLanguage(QStringLiteral("en"));
}
