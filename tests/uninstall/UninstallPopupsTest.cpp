// The uninstall popups, on screen (offscreen platform): which popup the
// flow's presentation brings up, what their buttons and boxes do, and the
// sizes of the associated data.

#include "uninstall/UninstallFixture.h"

#include "support/Contrast.h"

#include "actions/ActionManager.h"
#include "model/MosaroState.h"
#include "settings/LanguageManager.h"
#include "shell/KeyEventMonitor.h"
#include "uninstall/AssociatedDataSizes.h"
#include "uninstall/FullDiskAccessPopup.h"
#include "uninstall/PrivilegedUninstallPopup.h"
#include "uninstall/RunningAppsUninstallPopup.h"
#include "uninstall/UninstallConfirmationPopup.h"
#include "uninstall/UninstallFailurePopup.h"
#include "uninstall/UninstallFlow.h"
#include "uninstall/UninstallPopupView.h"

#include <QRegularExpression>
#include <QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace mosaro::test {
namespace {

using namespace UninstallAppsAction;

// Searches all descendants, hidden ones included, so a text found here is part of the popup but
// not necessarily visible.
QStringList labelTexts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

// Keeps the order in which the buttons are found, which the Full Disk Access test relies on when
// it compares the whole list.
QStringList buttonTexts(const QWidget* root) {
    QStringList texts;
    for (const QPushButton* button : root->findChildren<QPushButton*>()) {
        texts << button->text();
    }
    return texts;
}

// Tests drive the popups as the application does: they set a presentation on the flow, and the
// view inside the window reacts to it. Some tests build a popup directly on the window instead,
// when they need its callbacks.
class UninstallPopupsTest : public ::testing::Test {
protected:
    UninstallPopupsTest() {
        // The size fixes the geometry that the backdrop clicks and the screenshot depend on. The
        // window is shown because a child widget is not visible while its window is hidden.
        window.resize(1000, 800);
        window.show();
        flow = UninstallFlow::of(manager);
        view = new UninstallPopupView(flow, &window);
    }

    // Null both when there is no popup and when the current one has another type, so a single
    // ASSERT_TRUE checks presence and kind.
    template <typename T> T* popup() const { return qobject_cast<T*>(view->currentPopup()); }

    // Takes 0 to 3 groups, the number of keys below. With 2 the plan holds settings with /data/0/a
    // and /data/0/b, and application files with /data/1/a and /data/1/b. The popup tests expect
    // these paths not to exist.
    Plan planWithGroups(int groups) const {
        Plan plan;
        plan.candidates.push_back({{1}, QStringLiteral("Notes"), QStringLiteral("/Applications/Notes.app")});
        const char* keys[] = {"uninstall_data_settings", "uninstall_data_app_files", "uninstall_data_caches"};
        for (int i = 0; i < groups; ++i) {
            plan.associatedDataGroups.push_back(
                {QString::fromLatin1(keys[i]),
                 {QStringLiteral("/data/%1/a").arg(i), QStringLiteral("/data/%1/b").arg(i)}});
        }
        return plan;
    }

    // Declared before the manager and therefore destroyed after it.
    QWidget window;
    ActionManager manager;
    UninstallFlow* flow = nullptr;
    UninstallPopupView* view = nullptr;
};

// The presentations follow one another without being cleared in between, so each popup must also
// replace the one before it.
TEST_F(UninstallPopupsTest, EachPresentationBringsUpItsOwnPopupAndNothingWithoutOne) {
    EXPECT_FALSE(view->currentPopup());
    EXPECT_FALSE(view->isVisible()) << "takes no clicks without a popup";

    flow->setPresentation(
        RunningAppsUninstallRequest{{1, 2}, {QStringLiteral("Busy"), QStringLiteral("Slow")}});
    ASSERT_TRUE(popup<RunningAppsUninstallPopup>());
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(labelTexts(view).contains(QStringLiteral("\u2022 Busy")));
    EXPECT_TRUE(labelTexts(view).contains(QStringLiteral("\u2022 Slow")));

    flow->setPresentation(planWithGroups(0));
    ASSERT_TRUE(popup<UninstallConfirmationPopup>());
    // An empty request is enough, since only the type of the presentation decides which popup
    // appears.
    flow->setPresentation(PrivilegedUninstallRequest{});
    ASSERT_TRUE(popup<PrivilegedUninstallPopup>());
    flow->setPresentation(FullDiskAccessRequest{});
    ASSERT_TRUE(popup<FullDiskAccessPopup>());
    flow->setPresentation(
        UninstallFailureReport{QStringLiteral("uninstall_data_failed_title"),
                               {{QUuid::createUuid(), QStringLiteral("~/x"), QStringLiteral("busy")}}});
    auto* failure = popup<UninstallFailurePopup>();
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->cancelButton()) << "the failure list has no Cancel";
    EXPECT_EQ(failure->mainButton()->text(), localized("got_it"));
    EXPECT_TRUE(labelTexts(view).contains(QStringLiteral("\u2022 ~/x \u2014 busy")));
    EXPECT_TRUE(labelTexts(view).contains(localized("uninstall_data_failed_title")));

    // Return triggers the main button; the failure list then closes.
    QTest::keyClick(failure, Qt::Key_Return);
    // The presentation is cleared at once, but the popup may take a moment to go, so the next line
    // waits for it instead of checking straight away.
    EXPECT_FALSE(flow->presentation());
    QTRY_VERIFY(!view->currentPopup());
}

// The title alone would hide that the bundle lies elsewhere than the grid suggests, so a candidate
// with links shows its real path and the links too.
TEST_F(UninstallPopupsTest, TheConfirmationNamesWhatMovesWhenTheGridReachesItThroughALink) {
    Plan plan;
    plan.candidates.push_back({{1},
                               QStringLiteral("Real"),
                               QStringLiteral("/Opt/Real.app"),
                               {QStringLiteral("/Applications/Alias.app")}});
    plan.candidates.push_back({{2}, QStringLiteral("Notes"), QStringLiteral("/Applications/Notes.app")});
    flow->setPresentation(plan);
    ASSERT_TRUE(popup<UninstallConfirmationPopup>());
    const QStringList texts = labelTexts(view);
    // The space at the end of the pattern requires text after the title: a bare "Real" entry would
    // not match.
    const QStringList real = texts.filter(QRegularExpression(QStringLiteral("^\u2022 Real ")));
    ASSERT_EQ(real.size(), 1) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(real[0].contains(QStringLiteral("/Opt/Real.app")));
    EXPECT_TRUE(real[0].contains(QStringLiteral("link /Applications/Alias.app"))) << real[0].toStdString();
    // Without links the entry is the title and nothing more, hence the exact comparison.
    EXPECT_TRUE(texts.contains(QStringLiteral("\u2022 Notes")));
}

// The key monitor watches the same window in which the popup lies. Return must reach the popup's
// main button and not the grid's handler as well.
TEST_F(UninstallPopupsTest, ReturnThroughTheWindowConfirmsWhileTheGridWatchesTheKeys) {
    KeyEventMonitor monitor;
    int gridReturns = 0;
    monitor.onReturnKey = [&gridReturns] { ++gridReturns; };
    window.activateWindow();
    // The key is sent to the window as a whole, so the window has to be active for it to reach the
    // focused widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    monitor.setGridView(&window);
    monitor.startMonitoring();
    // No data box is ticked, so confirming passes an empty list. A starting value that is not
    // empty tells that call apart from no call.
    QStringList confirmed{QStringLiteral("not yet")};
    // Created without flow or view, so the test must do the view's part itself: give it the
    // window's size and present it.
    auto* confirmation = new UninstallConfirmationPopup(
        &window, planWithGroups(1), [&confirmed](const QStringList& urls) { confirmed = urls; }, [] {});
    confirmation->resize(window.size());
    confirmation->setIsPresented(true);
    // Lets pending show and focus events run before the key arrives.
    QCoreApplication::processEvents();

    // Sent to the native window handle rather than to the popup, so the key takes the usual way
    // through the application, where the monitor can see it.
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_NE(confirmed, QStringList{QStringLiteral("not yet")}) << "Return did not press Uninstall";
    EXPECT_EQ(gridReturns, 0) << "the grid under the popup took Return";
    monitor.stopMonitoring();
    // The callback refers to a local variable of this test while the window belongs to the
    // fixture, so the popup must not outlive this function.
    delete confirmation;
}

TEST_F(UninstallPopupsTest, EscapeAndTheBackdropCancelEveryPopup) {
    // Kept as functions because every presentation is brought up twice, once for Escape and once
    // for the backdrop.
    const std::vector<std::function<void()>> shows{
        [&] {
            flow->setPresentation(RunningAppsUninstallRequest{{1}, {QStringLiteral("Busy")}});
        },
        [&] { flow->setPresentation(planWithGroups(1)); },
        [&] { flow->setPresentation(FullDiskAccessRequest{}); },
    };
    for (const auto& show : shows) {
        show();
        ASSERT_TRUE(view->currentPopup());
        // Sent to the window and not to the popup, so cancelling must not depend on the key being
        // addressed to the popup.
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_FALSE(flow->presentation());
        // Nothing waits for the cancelled popup to go, so a new presentation must bring up a popup
        // even right after a cancel.
        show();
        ASSERT_TRUE(view->currentPopup());
        // A point close to the corner of the popup widget, which covers more than its card, lands
        // on the backdrop.
        QTest::mouseClick(view->currentPopup(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(flow->presentation());
    }
}

// The box for everything has no choice of its own: it is off with no group ticked, on with all of
// them and mixed in between.
TEST_F(UninstallPopupsTest, DataBoxesTickGroupByGroupAndTheAllBoxFollows) {
    flow->setPresentation(planWithGroups(3));
    auto* confirmation = popup<UninstallConfirmationPopup>();
    ASSERT_TRUE(confirmation);
    DataSelectionCheckbox* all = confirmation->allDataCheckbox();
    ASSERT_TRUE(all);
    const QStringList keys{"uninstall_data_settings", "uninstall_data_app_files", "uninstall_data_caches"};
    // Clicks two pixels from the right edge, so the full width of a row has to react.
    const auto click = [](QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 2, w->height() / 2));
    };

    struct Step {
        QString clicked; // a group key, or "all"
        DataCheckboxState allState;
        // Number of ticked groups after the click.
        int selected;
    };
    // Each step starts from the state the last one left, so the order counts. The fifth clicks
    // "all" while two of three groups are ticked: mixed turns to on and ticks the missing one
    // instead of clearing the others. A further click then clears all three.
    const std::vector<Step> steps{
        {keys[0], DataCheckboxState::mixed, 1}, {keys[1], DataCheckboxState::mixed, 2},
        {keys[2], DataCheckboxState::on, 3},    {keys[1], DataCheckboxState::mixed, 2},
        {"all", DataCheckboxState::on, 3},      {"all", DataCheckboxState::off, 0},
        {"all", DataCheckboxState::on, 3},
    };
    EXPECT_EQ(all->state(), DataCheckboxState::off);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.clicked.toStdString());
        click(step.clicked == "all" ? static_cast<QWidget*>(all) : confirmation->groupCheckbox(step.clicked));
        EXPECT_EQ(all->state(), step.allState);
        EXPECT_EQ(confirmation->selectedGroupKeys().size(), step.selected);
        // Compares every box with the list of selected keys, so a box that changes its look
        // without changing the selection, or the reverse, is caught.
        for (const QString& key : keys) {
            EXPECT_EQ(confirmation->groupCheckbox(key)->state(),
                      confirmation->selectedGroupKeys().contains(key) ? DataCheckboxState::on
                                                                      : DataCheckboxState::off);
        }
    }
    EXPECT_EQ(DataSelectionCheckbox::symbolName(DataCheckboxState::mixed), "minus.square.fill");

    // Uninstall passes the ticked groups' URLs, in plan order.
    click(confirmation->groupCheckbox(keys[0]));
    // The last step left all three groups ticked and the click above removed settings, the first,
    // so the URLs of groups 1 and 2 remain.
    EXPECT_EQ(confirmation->selectedDataURLs(),
              (QStringList{"/data/1/a", "/data/1/b", "/data/2/a", "/data/2/b"}));
}

// Sizes are computed after the popup is up, so the boxes have to do without them at first.
TEST_F(UninstallPopupsTest, SizesAppearTogetherAndTheTotalCountsEveryGroup) {
    flow->setPresentation(planWithGroups(2));
    auto* confirmation = popup<UninstallConfirmationPopup>();
    ASSERT_TRUE(confirmation);
    // The URLs do not exist: every group comes out as zero once computed.
    QTRY_COMPARE(confirmation->groupByteCounts().size(), 2);
    // Set only after the computed counts have arrived; otherwise those zeros could overwrite these
    // values later.
    confirmation->setGroupByteCounts({{"uninstall_data_settings", 1500}, {"uninstall_data_app_files", 2500}});
    // The total adds bytes, not rounded texts: 1500 + 2500 = 4000 bytes, shown as 4 KB. The
    // settings group alone, with 1500 bytes, is rounded to 2 KB.
    EXPECT_EQ(confirmation->allDataCheckbox()->detail(), QStringLiteral("4 KB"));
    EXPECT_EQ(confirmation->groupCheckbox("uninstall_data_settings")->detail(), QStringLiteral("2 KB"));
    // The new counts replace the old ones rather than being merged, so the application files lose
    // their size again.
    confirmation->setGroupByteCounts({{"uninstall_data_settings", 1500}});
    EXPECT_EQ(confirmation->allDataCheckbox()->detail(), std::nullopt) << "no total while a group is missing";
    EXPECT_EQ(confirmation->groupCheckbox("uninstall_data_app_files")->detail(), std::nullopt);

    // Several candidates: no data section, Uninstall counts candidates.
    Plan two = planWithGroups(0);
    // One application that stands for two grid items. Together with Notes that makes three items
    // but two candidates, and the button has to say two.
    two.candidates.push_back({{2, 3}, QStringLiteral("Mail"), QStringLiteral("/Applications/Mail.app")});
    QStringList passed{"untouched"};
    UninstallConfirmationPopup standalone(&window, two, [&](const QStringList& urls) { passed = urls; }, {});
    EXPECT_FALSE(standalone.allDataCheckbox());
    EXPECT_EQ(standalone.mainButton()->text(), localizedFormat("uninstall_confirm_button", qint64(2)));
    standalone.mainButton()->click();
    // The starting value is gone, so the callback ran, and it was given no data to remove.
    EXPECT_TRUE(passed.isEmpty());
}

// The request can carry applications, data paths or both. Applications take precedence in the
// list, and the message and the button follow what is listed.
TEST_F(UninstallPopupsTest, TheAuthorisationPopupListsApplicationsOrElseTheDataPaths) {
    const QString home = QDir::homePath();
    // The path is built from the real home folder, because the popup is expected to shorten that
    // part to "~".
    PrivilegedUninstallRequest withApps{
        {{{1}, QStringLiteral("Shared"), QStringLiteral("/Applications/Shared.app")}},
        {home + QStringLiteral("/Library/Caches/x")},
        {}};
    PrivilegedUninstallPopup apps(&window, withApps, {}, {});
    EXPECT_TRUE(labelTexts(&apps).contains(localized("uninstall_authorization_message")));
    EXPECT_TRUE(labelTexts(&apps).contains(QStringLiteral("\u2022 Shared")));
    // The data path is part of the request but stays out of the list while there are applications
    // to name.
    EXPECT_FALSE(labelTexts(&apps).contains(QStringLiteral("\u2022 ~/Library/Caches/x")));
    EXPECT_EQ(apps.mainButton()->text(), localizedFormat("uninstall_authorization_button", qint64(1)));

    // The same data path without applications: now it is listed, and the button uses a text
    // without a count.
    PrivilegedUninstallRequest dataOnly{{}, {home + QStringLiteral("/Library/Caches/x")}, {}};
    PrivilegedUninstallPopup data(&window, dataOnly, {}, {});
    EXPECT_TRUE(labelTexts(&data).contains(localized("uninstall_data_authorization_message")));
    EXPECT_TRUE(labelTexts(&data).contains(QStringLiteral("\u2022 ~/Library/Caches/x")));
    EXPECT_EQ(data.mainButton()->text(), localized("uninstall_data_authorization_button"));
}

TEST_F(UninstallPopupsTest, TheFullDiskAccessPopupNamesTheLauncherAndListsPriorFailuresOnlyWhenThereAreSome) {
    int reveals = 0;
    int confirms = 0;
    // The callbacks are confirm, reveal and cancel, in that order; counting the first two
    // separately shows that no button triggers the other's action.
    FullDiskAccessPopup empty(
        &window, FullDiskAccessRequest{}, [&] { ++confirms; }, [&] { ++reveals; }, {});
    // Parts of the popup are found by object name, so these names must stay as they are when the
    // popup changes.
    EXPECT_FALSE(empty.findChild<QWidget*>(QStringLiteral("uninstall_fda_failures")));
    const QString step2 = empty.findChild<QLabel*>(QStringLiteral("uninstall_fda_step2"))->text();
    EXPECT_TRUE(step2.contains(FullDiskAccessPopup::appName())) << step2.toStdString();
    // Compares the whole list, so a change in the order of the buttons fails here as well as a
    // missing one.
    EXPECT_EQ(buttonTexts(&empty), (QStringList{localized("cancel"), localized("uninstall_fda_reveal_button"),
                                                localized("uninstall_fda_button")}));
    empty.findChild<QPushButton*>(QStringLiteral("uninstall_fda_reveal_button"))->click();
    // The popup is built directly, without a view that would present it, and it has to be
    // presented before it is sent a key.
    empty.setIsPresented(true);
    QTest::keyClick(&empty, Qt::Key_Return);
    // One click and one Return leave each counter at one, so revealing the application did not
    // confirm the popup too.
    EXPECT_EQ(reveals, 1);
    EXPECT_EQ(confirms, 1);

    FullDiskAccessPopup listed(
        &window, FullDiskAccessRequest{{{QUuid::createUuid(), QStringLiteral("~/a"), QStringLiteral("r")}}},
        {}, {}, {});
    EXPECT_TRUE(listed.findChild<QWidget*>(QStringLiteral("uninstall_fda_failures")));
}

// Every text of every uninstall popup against the card or the button it lies
// on, in a light and a dark desktop: at least 4.5:1.
TEST_F(UninstallPopupsTest, EveryPopupReadsInALightAndADarkDesktop) {
    Plan plan = planWithGroups(2);
    // A skipped application adds its own text to the confirmation, so that text is measured as
    // well.
    plan.skipped.push_back({QStringLiteral("Finder"), QStringLiteral("uninstall_reason_system")});
    const std::vector<UninstallFailureEntry> failures{
        {QUuid::createUuid(), QStringLiteral("~/Library/Containers/x"), QStringLiteral("denied")}};
    // Held as data so the same five popups can be measured under both desktops.
    const std::vector<std::pair<const char*, UninstallPopupPresentation>> presentations{
        {"confirmation", plan},
        {"running applications", RunningAppsUninstallRequest{{1}, {QStringLiteral("Busy")}}},
        {"authorisation", PrivilegedUninstallRequest{{}, {QStringLiteral("/data/caches/x")}, {}}},
        {"Full Disk Access", FullDiskAccessRequest{failures}},
        {"failures", UninstallFailureReport{QStringLiteral("uninstall_failed_title"), failures}},
    };
    for (const bool darkDesktop : {false, true}) {
        // Lives for one round of the loop, so the dark desktop covers all the popups of that round
        // and ends with it.
        std::optional<DarkDesktopScope> dark;
        if (darkDesktop) {
            dark.emplace();
        }
        for (const auto& [name, presentation] : presentations) {
            SCOPED_TRACE(std::string(name) + (darkDesktop ? ", dark desktop" : ", light desktop"));
            // Set after the desktop has been chosen, so the popup is created under the colours it
            // is measured in.
            flow->setPresentation(presentation);
            // The common base of the popups is enough here, as the loop needs just the labels and
            // the main button.
            auto* shown = qobject_cast<UninstallPopupFrame*>(view->currentPopup());
            ASSERT_TRUE(shown);
            // Layout and painting happen in events, so they must run before the window is grabbed.
            QCoreApplication::processEvents();
            const QImage shot = window.grab().toImage();
            // Maps the widget's rectangle to window coordinates, because the screenshot shows the
            // whole window.
            const auto read = [&](const QWidget* widget) {
                return readRegion(shot, QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()));
            };
            int labels = 0;
            for (const QLabel* label : shown->findChildren<QLabel*>()) {
                // A hidden label is not in the screenshot; reading its rectangle would measure
                // whatever lies there instead.
                if (label->isVisible() && !label->text().isEmpty()) {
                    ++labels;
                    const Reading reading = read(label);
                    EXPECT_GE(reading.ratio, 4.5) << label->text().toStdString() << ": " << reading;
                }
            }
            // Guards against a loop that finds hardly any labels and so passes without measuring.
            EXPECT_GE(labels, 2);
            const Reading button = read(shown->mainButton());
            EXPECT_GE(button.ratio, 4.5) << "the main button: " << button;
            // Clears the popup and waits until it is gone, so the next screenshot shows a single
            // popup.
            flow->setPresentation(std::nullopt);
            QTRY_VERIFY(!view->currentPopup());
        }
    }
}

// Each tree is measured twice, as root and as an ordinary user, because a folder that cannot be
// read has to be left out without spoiling the rest of the sum.
TEST_F(UninstallTest, DirectorySizesCountRegularFilesAndFollowNoLink) {
    const QString tree = env.home() + QStringLiteral("/tree");
    TempEnvironment::writeFile(tree + QStringLiteral("/a"), QByteArray(100, 'a'));
    TempEnvironment::writeFile(tree + QStringLiteral("/.hidden"), QByteArray(10, 'h'));
    TempEnvironment::writeFile(tree + QStringLiteral("/Inner.app/Contents/x"), QByteArray(5, 'x'));
    // Its folder gets mode 0700 below, so these 1000 bytes count for root but not for the user.
    TempEnvironment::writeFile(tree + QStringLiteral("/locked/secret"), QByteArray(1000, 's'));
    TempEnvironment::writeFile(env.home() + QStringLiteral("/big/file"), QByteArray(5000, 'b'));
    // The 5000 bytes behind this link must not enter the sum; following it would show at once in
    // the total.
    QFile::link(env.home() + QStringLiteral("/big"), tree + QStringLiteral("/link"));
    QFile::link(env.home() + QStringLiteral("/big"), env.home() + QStringLiteral("/direct-link"));
    QDir().mkpath(env.home() + QStringLiteral("/empty"));
    ::chmod(QFile::encodeName(tree + QStringLiteral("/locked")).constData(), 0700);
    openUpFixture();
    // Opens the folders the user has to pass through, so that "locked" is the one part of the tree
    // closed to him.
    for (const QString& folder :
         {tree, tree + "/Inner.app", tree + "/Inner.app/Contents", env.home() + "/big"}) {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }

    const struct {
        const char* name;
        QString path;
        // The test process itself must run as root: it changes identity below and reads the locked
        // folder here.
        qint64 asRoot;
        qint64 asUser;
    } cases[] = {
        {"missing", env.home() + QStringLiteral("/none"), 0, 0},
        {"regular file", tree + QStringLiteral("/a"), 100, 100},
        {"empty folder", env.home() + QStringLiteral("/empty"), 0, 0},
        {"link given directly", env.home() + QStringLiteral("/direct-link"), 0, 0},
        {"tree: hidden files and bundle insides, no link, unreadable part skipped", tree, 1115, 115},
    };
    // For the tree, root gets 100 + 10 + 5 + 1000 = 1115 bytes: the plain file, the hidden one,
    // the one inside Inner.app and the locked one. The user gets 115, as the last 1000 are
    // missing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AssociatedDataSizes::directorySize(c.path), c.asRoot);
        // Zero is a valid result, so -1 shows whether the function was run at all.
        qint64 asUser = -1;
        runAs(nobodyUid, nobodyGid, [&] { asUser = AssociatedDataSizes::directorySize(c.path); });
        EXPECT_EQ(asUser, c.asUser);
    }
}

// Units step by 1000, not 1024, and the number of decimals grows with the unit: none for KB, one
// for MB, two for GB and TB.
TEST(ByteCounts, AreWrittenInDecimalUnits) {
    // The values sit at the edges: zero has a wording of its own, one byte is singular, and 999 is
    // the last count given in bytes. 1499 rounds down to 1 KB, 1234567 becomes 1.2 MB, and 3.00 TB
    // keeps its zeros.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "Zero KB"},      {1, "1 byte"},           {999, "999 bytes"},
                 {1000, "1 KB"},      {1499, "1 KB"},          {999499, "999 KB"},
                 {1234567, "1.2 MB"}, {1250000000, "1.25 GB"}, {3000000000000, "3.00 TB"}};
    for (const auto& c : cases) {
        EXPECT_EQ(AssociatedDataSizes::formatByteCount(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    }
}

} // namespace
} // namespace mosaro::test
