// Update checks: versions compared part by part, the newest item of a feed,
// and what a check reports; only the feed is ever fetched.

#include "LoopbackServer.h"

#include "ai/LoopbackHttpService.h"
#include "platform/Dialogs.h"
#include "platform/Updater.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Each pair is the version and the display version. Items keep the order given, so a test decides
// where the newest one stands. The texts go in unescaped, so they must hold no XML special
// characters.
std::string appcast(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string xml =
        R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Mosaro</title>)";
    for (const auto& [version, display] : items) {
        xml += "<item><title>Mosaro " + display + "</title><link>https://example.com/mosaro/" + display +
               "</link><sparkle:version>" + version + "</sparkle:version><sparkle:shortVersionString>" +
               display + "</sparkle:shortVersionString><enclosure url=\"https://example.com/Mosaro-" +
               display + ".zip\" length=\"1\" type=\"application/octet-stream\"/></item>";
    }
    return xml + "</channel></rss>";
}

// Writes each callback into one list, so that a single comparison checks which calls came, in what
// order and that there were no others.
class RecordingDelegate : public UpdaterDelegate {
public:
    QStringList calls;
    // The answer given when the updater asks whether to show a scheduled update; a test that wants
    // a refusal sets it before the check starts.
    bool showScheduled = true;
    bool standardUserDriverShouldHandleShowingScheduledUpdate(const UpdateItem& item,
                                                              bool immediate) override {
        // The flag is written as 0 or 1, so "should show 1.3.0 0" means that immediate was false.
        calls << QStringLiteral("should show %1 %2").arg(item.displayVersionString).arg(immediate);
        return showScheduled;
    }
    void didFindValidUpdate(const UpdateItem& item) override {
        calls << "found " + item.displayVersionString;
    }
    void standardUserDriverWillShowModalAlert() override { calls << "will alert"; }
    void standardUserDriverDidShowModalAlert() override { calls << "did alert"; }
    void updaterWillFinishUpdateCycle(const QString& error) override {
        // Keeps just whether there was an error; tests that need the text take it from the
        // checkFinished signal.
        calls << (error.isEmpty() ? QStringLiteral("finish") : QStringLiteral("finish with error"));
    }
};

// Replaces what a user would see and wait for: alerts are recorded and answered at once, texts
// show their keys, and the clock moves when a test advances it.
class UpdaterTest : public EnvironmentTest {
protected:
    UpdaterTest() {
        // The handler captures this and is set through a static call, so it would outlive the
        // fixture. The destructor has to remove it, or a later alert would write to a destroyed
        // list.
        Dialogs::setAlertHandler([this](const Dialogs::Alert& alert) {
            alerts << alert.title + " | " + alert.informativeText;
            return 0;
        });
    }
    ~UpdaterTest() override { Dialogs::setAlertHandler(nullptr); }

    // The texts the caller hands in: the key and its arguments, visibly.
    static QString texts(const char* key, const QVariantList& arguments) {
        // With the key update_none_message and the argument 1.0.0 this gives
        // "update_none_message:1.0.0". The alerts expected below therefore also fix the number and
        // order of the arguments.
        QStringList parts{QString::fromLatin1(key)};
        for (const QVariant& a : arguments) {
            parts << a.toString();
        }
        return parts.join(QLatin1Char(':'));
    }

    // One entry for each alert, in order, as title and informative text joined by " | ".
    QStringList alerts;
    ManualClockScope clock;
};

TEST(UpdaterVersions, ComparedPartByPartAsNumbers) {
    // Compared as text, 1.10 would come before 1.9; as numbers, 10 is greater than 9. Absent parts
    // count as 0, the first difference decides (2 beats 1.99.99), parts with letters are still
    // ordered, and blanks around the version don't matter.
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.0", "1.0", 0},   {"1.0", "1.0.0", 0}, {"1.10", "1.9", 1},  {"1.9", "1.10", -1},
        {"2", "1.99.99", 1}, {"1.0.1", "1.0", 1}, {"1.0b", "1.0a", 1}, {" 1.2 ", "1.2", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Updater::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(UpdaterFeed, TheNewestItemByDisplayVersionWhateverTheOrder) {
    // The newest item stands in the middle, so taking the first or the last one would fail.
    const auto item = Updater::newestItem(
        QByteArray::fromStdString(appcast({{"100", "1.0.0"}, {"130", "1.3.0"}, {"120", "1.2.0"}})));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->displayVersionString, "1.3.0");
    EXPECT_EQ(item->version, "130");
    EXPECT_EQ(item->infoURL, QUrl("https://example.com/mosaro/1.3.0"));
    EXPECT_FALSE(Updater::newestItem("<rss><channel></channel></rss>"));
    EXPECT_FALSE(Updater::newestItem("not xml <<<"));
    // An update has to be strictly newer: 1.3.0 is offered to 1.2.9 but not to 1.3.0 itself, nor
    // to 1.10.0, whose second part is 10 against 3.
    EXPECT_TRUE(Updater::updateFor(QByteArray::fromStdString(appcast({{"130", "1.3.0"}})), "1.2.9"));
    EXPECT_FALSE(Updater::updateFor(QByteArray::fromStdString(appcast({{"130", "1.3.0"}})), "1.3.0"));
    EXPECT_FALSE(Updater::updateFor(QByteArray::fromStdString(appcast({{"130", "1.3.0"}})), "1.10.0"));
}

TEST(UpdaterFeed, VersionsFromEnclosureAttributesCountToo) {
    // The item has no version elements, so both values can come only from the enclosure. The
    // sparkle prefix is also bound to another namespace than in appcast(), and the attributes must
    // still be found.
    const QByteArray feed =
        R"(<rss xmlns:sparkle="x"><channel><item><enclosure url="https://e/x.zip" sparkle:version="9" sparkle:shortVersionString="2.0"/></item></channel></rss>)";
    const auto item = Updater::newestItem(feed);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->displayVersionString, "2.0");
    EXPECT_EQ(item->version, "9");
}

TEST_F(UpdaterTest, TheFeedComesFromTheSettingsAndMustBeHttpsBeyondLoopback) {
    // Plain HTTP is accepted for the loopback address alone. A refused address comes back as an
    // empty URL, which is what the loop tests for.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/appcast.xml", true},
        {"http://127.0.0.1:9/appcast.xml", true},
        {"http://example.com/appcast.xml", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& [url, accepted] : cases) {
        UserDefaults::standard().setObject(QLatin1String(Updater::feedURLDefaultsKey), QString(url));
        EXPECT_EQ(!Updater::feedURLFrom(UserDefaults::standard()).isEmpty(), accepted) << url;
    }
    UserDefaults::standard().remove(QLatin1String(Updater::feedURLDefaultsKey));
    Updater updater(nullptr, texts, QStringLiteral("1.0.0"));
    EXPECT_FALSE(updater.canCheckForUpdates()) << "no feed, no check";
}

TEST_F(UpdaterTest, AUserCheckFindingANewerVersionReportsItAndFetchesOnlyTheFeed) {
    LoopbackServer server(
        {{"/appcast.xml", {200, appcast({{"100", "1.0.0"}, {"130", "1.3.0"}}), "application/xml"}}});
    // Declared before the updater, which is given a pointer to it, so it is destroyed after the
    // updater.
    RecordingDelegate delegate;
    Updater updater(&delegate, texts, QStringLiteral("1.2.0"));
    updater.setFeedURL(server.url("/appcast.xml"));
    ASSERT_TRUE(updater.canCheckForUpdates());
    // Set up before the check starts, so that no signal is missed. The arguments of checkFinished,
    // as the tests use them, are whether the user asked, whether an update was found, and the
    // error text.
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    EXPECT_FALSE(updater.canCheckForUpdates()) << "while the check runs";
    // wait() runs the event loop, which lets the check proceed; until then it counts as running
    // and no second one can be started.
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.front().at(1).toBool());
    EXPECT_TRUE(updater.canCheckForUpdates());
    // The delegate hears of the update before the alert, is told on both sides of it, and gets the
    // finish last.
    EXPECT_EQ(delegate.calls, (QStringList{"found 1.3.0", "will alert", "did alert", "finish"}));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.front(), "update_available_title | update_available_message:1.3.0:1.2.0");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().path, "/appcast.xml");
}

TEST_F(UpdaterTest, AUserCheckWithNothingNewerSaysSoAndAFailureSaysThat) {
    LoopbackServer server({{"/appcast.xml", {200, appcast({{"100", "1.0.0"}}), "application/xml"}},
                           {"/broken.xml", {200, "<<<", "application/xml"}}});
    // A null delegate is allowed: the check still runs, shows its alerts and reports its end.
    Updater updater(nullptr, texts, QStringLiteral("1.0.0"));
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.setFeedURL(server.url("/appcast.xml"));
    updater.checkForUpdates();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.back().at(1).toBool());
    updater.setFeedURL(server.url("/broken.xml"));
    updater.checkForUpdates();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.back().at(2).toString().isEmpty());
    // The server has no entry for this path, so this failure comes from the answer itself, while
    // the one before it comes from content that cannot be parsed.
    updater.setFeedURL(server.url("/missing.xml"));
    updater.checkForUpdates();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.back().at(2).toString().isEmpty());
    // No feed at all: the user still hears why nothing can be checked.
    updater.setFeedURL(QUrl());
    updater.checkForUpdates();
    // There is no wait here: without a feed, both the signal and the alert have to come before
    // checkForUpdates() returns.
    ASSERT_EQ(finished.size(), 4);
    ASSERT_EQ(alerts.size(), 4);
    EXPECT_EQ(alerts[0], "update_none_title | update_none_message:1.0.0");
    // Each failure says why.
    const QString unreadable = finished[1].at(2).toString();
    const QString missing = finished[2].at(2).toString();
    EXPECT_FALSE(unreadable.isEmpty());
    EXPECT_FALSE(missing.isEmpty());
    EXPECT_EQ(alerts[1], "update_check_failed_title | update_check_failed_message:" + unreadable);
    EXPECT_EQ(alerts[2], "update_check_failed_title | update_check_failed_message:" + missing);
    // Having no feed has a message of its own and passes no error text as an argument.
    EXPECT_EQ(alerts[3], "update_check_failed_title | update_check_no_feed_message");
}

TEST_F(UpdaterTest, AUserCheckAskedForWhileAScheduledOneRunsIsAnsweredWhenItEnds) {
    LoopbackServer server({{"/appcast.xml", {200, appcast({{"100", "1.0.0"}}), "application/xml"}}});
    Updater updater(nullptr, texts, QStringLiteral("1.0.0"));
    updater.setFeedURL(server.url("/appcast.xml"));
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.startUpdater();
    // Moves the clock to the moment the first scheduled check is due, which starts it. The event
    // loop has not run since, so the check is still under way when the user asks.
    clock.advance(Updater::firstScheduledCheck);
    ASSERT_FALSE(updater.canCheckForUpdates()) << "the scheduled check runs";
    // The request is not dropped although canCheckForUpdates() is false: the running check takes
    // it over, and its result is then shown to the user.
    updater.checkForUpdates();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(server.requests().size(), 1u) << "one fetch serves both";
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], "update_none_title | update_none_message:1.0.0");
}

TEST_F(UpdaterTest, ScheduledChecksRunFromTheClockAndAskTheDelegateBeforeShowing) {
    LoopbackServer server({{"/appcast.xml", {200, appcast({{"130", "1.3.0"}}), "application/xml"}}});
    RecordingDelegate delegate;
    delegate.showScheduled = false;
    Updater updater(&delegate, texts, QStringLiteral("1.2.0"));
    updater.setFeedURL(server.url("/appcast.xml"));
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.startUpdater();
    // One step short of the due time nothing may have been fetched; the next step starts the
    // check.
    clock.advance(Updater::firstScheduledCheck - 1);
    EXPECT_TRUE(server.requests().empty());
    clock.advance(1);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.front().at(0).toBool()) << "not asked for by the user";
    EXPECT_TRUE(alerts.isEmpty()) << "the delegate said no";
    // The update is reported before the question whether to show it. After a refusal there are no
    // alert calls, but the cycle still finishes.
    EXPECT_EQ(delegate.calls, (QStringList{"found 1.3.0", "should show 1.3.0 0", "finish"}));
    // A refused update doesn't stop the schedule: one interval later the feed is fetched again.
    clock.advance(Updater::checkInterval);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(server.requests().size(), 2u);
}

// The feed is read within the check's limits: one too large, or one whose
// connection breaks off, is no feed, however much of it had arrived.
TEST_F(UpdaterTest, AFeedPastTheLimitsOrCutOffIsAFailure) {
    const QByteArray newer = QByteArray::fromStdString(appcast({{"130", "1.3.0"}}));
    // The newer version stands in full before the padding, and blanks after the root element are
    // valid XML. A reader that cut the feed at the limit and parsed the rest would thus find
    // 1.3.0, so the size alone has to cause the failure.
    const QByteArray padded = newer + QByteArray(Updater::maxFeedBytes, ' ');
    // In the second case no length is announced, so the limit has to be applied to the bytes as
    // they arrive. The reset case leaves error empty, and the loop then checks just how the
    // message begins.
    const struct {
        const char* name;
        LoopbackHttpService::Reply reply;
        QString error;
    } cases[] = {
        {"larger than the limit",
         {200, padded},
         QStringLiteral("The update feed is larger than 1048576 bytes")},
        {"larger than the limit, without a length",
         {200, padded, {}, false},
         QStringLiteral("The update feed is larger than 1048576 bytes")},
        {"its connection reset", {200, newer, {}, false, 0, true}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lasts for the whole test, so alerts from the previous case would break the
        // comparison with a single entry below.
        alerts.clear();
        LoopbackHttpService service(
            [&c](const LoopbackHttpService::Request&) { return std::optional(c.reply); });
        RecordingDelegate delegate;
        Updater updater(&delegate, texts, QStringLiteral("1.2.0"));
        updater.setFeedURL(QUrl(service.baseURL() + QStringLiteral("/appcast.xml")));
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkForUpdates();
        ASSERT_TRUE(finished.wait(30000));
        const QString error = finished.front().at(2).toString();
        EXPECT_FALSE(finished.front().at(1).toBool()) << "no update from a feed not read whole";
        if (c.error.isEmpty()) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("The connection broke off"))) << error.toStdString();
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(delegate.calls, (QStringList{"will alert", "did alert", "finish with error"}));
        EXPECT_EQ(alerts, QStringList{"update_check_failed_title | update_check_failed_message:" + error});
    }
}

TEST_F(UpdaterTest, ARedirectToTheFeedIsFollowed) {
    // The lambda refers to the service it is being passed to. That works because baseURL() is
    // called when a request arrives, after construction has ended.
    LoopbackHttpService service([&service](const LoopbackHttpService::Request& request) {
        if (request.target == "/old.xml") {
            return std::optional(LoopbackHttpService::Reply{
                301, {}, {{"Location", (service.baseURL() + QStringLiteral("/appcast.xml")).toUtf8()}}});
        }
        return std::optional(
            LoopbackHttpService::Reply{200, QByteArray::fromStdString(appcast({{"130", "1.3.0"}}))});
    });
    Updater updater(nullptr, texts, QStringLiteral("1.2.0"));
    updater.setFeedURL(QUrl(service.baseURL() + QStringLiteral("/old.xml")));
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(finished.front().at(1).toBool()) << finished.front().at(2).toString().toStdString();
    // Two requests show that the redirect was really followed: first the old address, then the
    // feed.
    ASSERT_EQ(service.requests().size(), 2);
    EXPECT_EQ(service.requests()[1].target, "/appcast.xml");
}

// One deadline covers the whole check: redirects that each answer well within
// it still end the check once their time adds up past it.
TEST_F(UpdaterTest, OneDeadlineCoversTheWholeCheckRedirectsIncluded) {
    // Each hop leads to the next and /hop4 to the feed. Three answers take at least 900 ms, so a
    // limit of 1000 ms runs out by the fourth, while a timer restarted at each redirect would
    // never see more than about 300 ms. The manual clock is not advanced here, so the deadline has
    // to run on real time.
    const int hops = 5;
    std::map<std::string, LoopbackServer::Reply> replies;
    for (int i = 0; i < hops; ++i) {
        const std::string next = i + 1 < hops ? "/hop" + std::to_string(i + 1) : "/appcast.xml";
        replies["/hop" + std::to_string(i)] = {302, {}, "text/plain", next, 300};
    }
    replies["/appcast.xml"] = {200, appcast({{"130", "1.3.0"}}), "application/xml"};
    LoopbackServer server(replies);
    Updater updater(nullptr, texts, QStringLiteral("1.2.0"));
    // Each answer waits 300 ms, five of them at least 1.5 s in all.
    updater.setCheckDeadline(std::chrono::milliseconds(1000));
    updater.setFeedURL(server.url("/hop0"));
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(finished.front().at(1).toBool());
    EXPECT_EQ(finished.front().at(2).toString(), QStringLiteral("The request timed out."));
    // Reporting the timeout is not enough: the chain has to stop as well, so the last address must
    // never have been asked for.
    for (const auto& request : server.requests()) {
        EXPECT_NE(request.path, "/appcast.xml") << "the feed was fetched after the deadline";
    }
}

// A 3xx answer names where the feed went; one that names nowhere is no feed,
// whatever its body holds.
TEST_F(UpdaterTest, ARedirectWithoutAnAddressIsAFailure) {
    for (const int status : {301, 302, 303, 307, 308, 300}) {
        SCOPED_TRACE(status);
        alerts.clear();
        // The body is a valid feed with a newer version, so a check that ignored the status and
        // read it would report 1.3.0 as an update.
        LoopbackServer server({{"/appcast.xml", {status, appcast({{"130", "1.3.0"}}), "application/xml"}}});
        Updater updater(nullptr, texts, QStringLiteral("1.2.0"));
        updater.setFeedURL(server.url("/appcast.xml"));
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkForUpdates();
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_FALSE(finished.front().at(1).toBool());
        // The status itself has to appear in the message, for example "The server answered HTTP
        // 302", both in the signal and in the alert.
        const QString error = QStringLiteral("The server answered HTTP %1").arg(status);
        EXPECT_EQ(finished.front().at(2).toString(), error);
        EXPECT_EQ(alerts, QStringList{"update_check_failed_title | update_check_failed_message:" + error});
    }
}

} // namespace
