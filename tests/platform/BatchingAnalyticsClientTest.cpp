// The analytics client: batches as JSON to the configured host, nothing at
// all without a key or host, https only beyond loopback, and the key never
// in the log.

#include "LoopbackServer.h"

#include "ai/LoopbackHttpService.h"
#include "platform/BatchingAnalyticsClient.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <mutex>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Distinctive enough that finding it in a log line can only mean the key itself was written out.
constexpr const char* secretKey = "phc_secret_key_123";

QStringList capturedLog;
// Qt calls a message handler on whichever thread logs, so appends to the list are serialised.
std::mutex logMutex;
// A handler is a bare function pointer without state of its own, which is why the captured lines
// live in a global.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::lock_guard lock(logMutex);
    capturedLog << message;
}

// Events given to capture wait in the client until a delay, a full batch or flush sends them, and
// batchFinished then reports the HTTP status and the number of events. The fixture supplies a
// loopback server as the host and a manual clock for the delay, and records the log so that tests
// can search it for the key.
class BatchingAnalyticsClientTest : public EnvironmentTest {
protected:
    BatchingAnalyticsClientTest() {
        capturedLog.clear();
        previous_ = qInstallMessageHandler(captureLog);
    }
    ~BatchingAnalyticsClientTest() override { qInstallMessageHandler(previous_); }

    static QJsonObject bodyOf(const LoopbackServer::Request& request) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    }

    ManualClockScope clock;
    // Only /batch/ has an answer here; a client pointed at another path gets a 404.
    LoopbackServer server{{{"/batch/", {200, "{\"status\":1}", "application/json"}}}};
    QtMessageHandler previous_ = nullptr;
};

TEST_F(BatchingAnalyticsClientTest, EventsGoOutAsOneJsonBatchAfterTheDelayWithKeyNameTimeAndProperties) {
    BatchingAnalyticsClient client({secretKey, server.url()}, QStringLiteral("install-1"));
    ASSERT_TRUE(client.isEnabled());
    EXPECT_EQ(client.endpoint().toString(), server.url("/batch/"));
    client.capture(QStringLiteral("mosaromac_app_started"), {{"language", "en"}, {"grid_rows", 5}});
    client.capture(QStringLiteral("mosaromac_first_launch"), {});
    EXPECT_EQ(client.queuedCount(), 2u);
    EXPECT_TRUE(server.requests().empty()) << "waits for the batch delay";

    // The spy has to exist before the clock moves, or a signal sent early would be missed. The
    // clock only replaces the batch delay; the HTTP exchange takes real time, hence the wait.
    QSignalSpy finished(&client, &BatchingAnalyticsClient::batchFinished);
    clock.advance(BatchingAnalyticsClient::flushDelay);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.front().at(0).toInt(), 200);
    EXPECT_EQ(finished.front().at(1).toInt(), 2);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].contentType, "application/json");
    const QJsonObject body = bodyOf(requests[0]);
    EXPECT_EQ(body.value("api_key").toString(), QString(secretKey));
    const QJsonArray batch = body.value("batch").toArray();
    ASSERT_EQ(batch.size(), 2);
    const QJsonObject first = batch[0].toObject();
    EXPECT_EQ(first.value("event").toString(), "mosaromac_app_started");
    EXPECT_EQ(first.value("properties").toObject().value("language").toString(), "en");
    EXPECT_EQ(first.value("properties").toObject().value("grid_rows").toInt(), 5);
    EXPECT_EQ(first.value("properties").toObject().value("distinct_id").toString(), "install-1");
    // The stamp is compared with the system time, not the manual clock, and a minute's difference
    // is tolerated for slow runs.
    const QDateTime stamp = QDateTime::fromString(first.value("timestamp").toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(stamp.isValid());
    EXPECT_LE(std::abs(stamp.secsTo(QDateTime::currentDateTimeUtc())), 60);
    // The second event was captured with no properties and still has to carry the identity.
    EXPECT_TRUE(batch[1].toObject().value("properties").toObject().contains("distinct_id"));

    for (const QString& line : capturedLog) {
        EXPECT_FALSE(line.contains(secretKey)) << line.toStdString();
    }
}

// The clock is not advanced, so reaching batchSize is the only thing that can trigger this send.
// The queue is empty afterwards, with no event left for a later batch.
TEST_F(BatchingAnalyticsClientTest, AFullBatchGoesOutAtOnce) {
    BatchingAnalyticsClient client({secretKey, server.url()}, QStringLiteral("install-1"));
    QSignalSpy finished(&client, &BatchingAnalyticsClient::batchFinished);
    for (int i = 0; i < BatchingAnalyticsClient::batchSize; ++i) {
        client.capture(QStringLiteral("mosaromac_event"), {{"n", i}});
    }
    MainQueue::drain();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.front().at(1).toInt(), BatchingAnalyticsClient::batchSize);
    EXPECT_EQ(client.queuedCount(), 0u);
}

// These clients get no install id, so an enabled one would have to create and store it. Missing
// either half of the settings is enough to disable the client, and even an explicit flush sends
// nothing.
TEST_F(BatchingAnalyticsClientTest, WithoutKeyOrHostNothingIsQueuedOrSent) {
    const BatchingAnalyticsClient::Settings settings[] = {
        {QString(), server.url()},
        {secretKey, QString()},
        {QString(), QString()},
    };
    for (const auto& s : settings) {
        BatchingAnalyticsClient client(s);
        EXPECT_FALSE(client.isEnabled());
        client.capture(QStringLiteral("mosaromac_app_started"), {});
        EXPECT_EQ(client.queuedCount(), 0u);
        client.flush();
    }
    // The clients are gone by now; going past the delay twice over shows that they left no pending
    // send behind.
    clock.advance(BatchingAnalyticsClient::flushDelay * 2);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(
        UserDefaults::standard().contains(QLatin1String(BatchingAnalyticsClient::distinctIdDefaultsKey)))
        << "no identity is made for a client that sends nothing";
}

// A path after the host is accepted, while a user name with password, a query or a missing scheme
// is refused. Plain http passes only for loopback, written as an IPv4 address, as localhost or as
// an IPv6 address.
TEST_F(BatchingAnalyticsClientTest, OnlyHttpsHostsOrLoopbackAreAccepted) {
    const std::pair<const char*, bool> hosts[] = {
        {"https://eu.example.com", true}, {"https://eu.example.com/base", true},
        {"http://127.0.0.1:8000", true},  {"http://localhost:8000", true},
        {"http://[::1]:8000", true},      {"http://eu.example.com", false},
        {"ftp://eu.example.com", false},  {"https://user:pw@eu.example.com", false},
        {"eu.example.com", false},        {"https://eu.example.com/?x=1", false},
    };
    for (const auto& [host, accepted] : hosts) {
        EXPECT_EQ(BatchingAnalyticsClient::acceptedHost(host).has_value(), accepted) << host;
    }
    // The constructor applies the same rule: a refused host leaves the client disabled even with a
    // key present, and the log must not name that key.
    BatchingAnalyticsClient refused({secretKey, QStringLiteral("http://eu.example.com")});
    EXPECT_FALSE(refused.isEnabled());
    for (const QString& line : capturedLog) {
        EXPECT_FALSE(line.contains(secretKey)) << line.toStdString();
    }
}

TEST_F(BatchingAnalyticsClientTest, SettingsComeFromTheUserDefaultsAndTheIdentityIsKept) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(QLatin1String(BatchingAnalyticsClient::projectKeyDefaultsKey), QString(secretKey));
    defaults.setObject(QLatin1String(BatchingAnalyticsClient::hostDefaultsKey), server.url());
    const auto settings = BatchingAnalyticsClient::settingsFrom(defaults);
    EXPECT_EQ(settings.projectKey, QString(secretKey));
    EXPECT_EQ(settings.host, server.url());
    QString first;
    {
        // The inner scope ends the first client before the second is built, so the identity can
        // pass between them only through the user defaults.
        BatchingAnalyticsClient client(settings);
        ASSERT_TRUE(client.isEnabled());
        first = defaults.string(QLatin1String(BatchingAnalyticsClient::distinctIdDefaultsKey))
                    .value_or(QString());
        EXPECT_FALSE(first.isEmpty());
    }
    BatchingAnalyticsClient again(settings);
    EXPECT_EQ(defaults.string(QLatin1String(BatchingAnalyticsClient::distinctIdDefaultsKey)), first);
}

TEST_F(BatchingAnalyticsClientTest, AFailedSendIsReportedAndLogsNoKey) {
    // The batch path is added to the host's own path, so this request asks for something the
    // server does not know. The 404 is handed on unchanged as the signal's status.
    BatchingAnalyticsClient client({secretKey, server.url("/missing")}, QStringLiteral("install-1"));
    QSignalSpy finished(&client, &BatchingAnalyticsClient::batchFinished);
    client.capture(QStringLiteral("mosaromac_event"), {});
    client.flush();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.front().at(0).toInt(), 404);
    for (const QString& line : capturedLog) {
        EXPECT_FALSE(line.contains(secretKey)) << line.toStdString();
    }
}

// The service's answer is read within the client's limits: one too large,
// or one whose connection breaks off, brings back no status.
TEST_F(BatchingAnalyticsClientTest, AnAnswerPastTheLimitsOrCutOffBringsNoStatus) {
    // One byte over the limit, the smallest answer that must be refused.
    const QByteArray large(BatchingAnalyticsClient::maxAnswerBytes + 1, ' ');
    const struct {
        const char* name;
        LoopbackHttpService::Reply reply;
    } cases[] = {
        {"larger than the limit", {200, large}},
        {"larger than the limit, without a length", {200, large, {}, false}},
        {"its connection reset", {200, "{\"status\":1}", {}, false, 0, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own service, so the request count below starts at zero. It is declared
        // before the client and therefore outlives it.
        LoopbackHttpService service(
            [&c](const LoopbackHttpService::Request&) { return std::optional(c.reply); });
        BatchingAnalyticsClient client({secretKey, service.baseURL()}, QStringLiteral("install-1"));
        QSignalSpy finished(&client, &BatchingAnalyticsClient::batchFinished);
        client.capture(QStringLiteral("mosaromac_event"), {});
        client.flush();
        ASSERT_TRUE(finished.wait(30000));
        // The service answered 200 in each case, yet 0 is reported because the answer was not read
        // to its end. The event count is still 1, which tells the receiver how large the affected
        // batch was.
        EXPECT_EQ(finished.front().at(0).toInt(), 0);
        EXPECT_EQ(finished.front().at(1).toInt(), 1);
        // Exactly one request: the failure has not led to a second attempt by the time the signal
        // arrives.
        ASSERT_EQ(service.requests().size(), 1);
        EXPECT_EQ(service.requests()[0].target, "/batch/");
    }
    for (const QString& line : capturedLog) {
        EXPECT_FALSE(line.contains(secretKey)) << line.toStdString();
    }
}

} // namespace
