// The message feed: the address from its setting, reading a body, the
// new-message rule against a loopback server, and when fetches happen.

#include "shell/MessageService.h"
#include "platform/DeadlinePastTheRequest.h"
#include "platform/EndlessAnswerServer.h"
#include "platform/LoopbackServer.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/LogLines.h"
#include "shell/MessageFeed.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Takes the message feed from its host setting to its announcements, mostly over real loopback
// sockets. Most tests write MessageFeedHost, build a MessageService on the shared defaults, start
// a fetch and run the event loop until fetchFinished arrives. The fixture's observer gathers what
// is posted as ShowMessage, and the stored LastSeenMessageID decides what counts as new, so a test
// that looks at announcements sets that id first. A loopback server gives complete replies,
// RawAnswerServer gives cut or stalled ones, and an endless server gives those that never stop.
// The tables for the address and the decoder need no server.
const std::string feedPath = "/mosaro/messages-dovozi.json";

// Order and duplicates are kept, so comparing the result also checks the order of the messages: 5
// before 7 is not the same as 7 before 5.
QList<qint64> idsOf(const QList<Message>& messages) {
    QList<qint64> ids;
    for (const Message& m : messages) {
        ids << m.id;
    }
    return ids;
}

// The ids go in as given, unsorted and with repeats: feed({5, 3}) gives
// [{"id":5,"message":"m5"},{"id":3,"message":"m3"}], and an empty list gives [].
std::string feed(std::initializer_list<qint64> ids) {
    std::string body = "[";
    for (qint64 id : ids) {
        // A body of size 1 is just the opening bracket, so the first element gets no comma. The
        // std::string in the middle makes the pluses join text, where two literals could not be
        // added.
        body += (body.size() > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(id) +
                ",\"message\":\"m" + std::to_string(id) + "\"}";
    }
    return body + "]";
}

// Answers every request with the bytes given, as they stand, and then
// closes the connection or leaves it open without a further byte.
class RawAnswerServer {
public:
    RawAnswerServer(QByteArray answer, bool closeAfter) : answer_(std::move(answer)), close_(closeAfter) {
        // No port is named, so the system picks a free one and url() reads it back.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One newConnection may stand for several waiting connections, so the loop takes them
            // until none is left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                // Each connection has its own buffer, since a request may arrive in several reads.
                // The readyRead handler holds it, so it lives as long as that connection to the
                // socket.
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    received->append(socket->readAll());
                    // The blank line ends the request's head. Until it is there nothing is
                    // answered or counted; a request body is not waited for.
                    if (!received->contains("\r\n\r\n")) {
                        return;
                    }
                    // Emptied so that a second request on the same open connection is recognised,
                    // counted and answered by itself.
                    received->clear();
                    ++requests_;
                    socket->write(answer_);
                    if (close_) {
                        // disconnectFromHost() sends what is still waiting to be written before it
                        // closes, so the answer leaves whole and the close comes after it.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Counts requests answered, not connections, so a connection that never sends a full head adds
    // nothing.
    int requests() const { return requests_; }

private:
    QTcpServer server_;
    QByteArray answer_;
    bool close_;
    int requests_ = 0;
};

// Listens for ShowMessage during each test and keeps what the last fetch gave. The lists that the
// observer fills grow with each post, so a test that fetches several times clears them in between.
class MessageServiceTest : public test::EnvironmentTest {
protected:
    void SetUp() override {
        token = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("ShowMessage"), nullptr, [this](const Notification& n) {
                // A failed ASSERT leaves just this callback: the wrong payload is not recorded,
                // and the test goes on to its own checks.
                ASSERT_EQ(n.object.metaType(), QMetaType::fromType<Message>());
                announced << n.object.value<Message>();
                // Read inside the callback, since only here can one see whether the id was stored
                // before or after the post.
                storedWhenPosted << defaults().integer(QStringLiteral("LastSeenMessageID"));
            });
    }
    // The callback holds a pointer to this fixture, so it must be gone from the shared center
    // before the fixture is destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }

    static UserDefaults& defaults() { return UserDefaults::standard(); }

    // One fetch against a server that answers the feed's path with reply.
    void fetchFrom(const test::LoopbackServer::Reply& reply) {
        test::LoopbackServer server{{{feedPath, reply}}};
        defaults().setObject(QStringLiteral("MessageFeedHost"), server.url());
        MessageService service(defaults());
        // The spy is connected before the fetch starts. Its wait() runs the event loop until the
        // next emission, so the test relies on fetchFinished coming later, not from within
        // fetchMessages().
        QSignalSpy finished(&service, &MessageService::fetchFinished);
        service.fetchMessages();
        ASSERT_TRUE(finished.wait(20000));
        // Copied out because the server and the service end with this function.
        requests = server.requests().size();
        newMessages = service.newMessages();
    }

    NotificationCenter::Token token = 0;
    QList<Message> announced;
    // One entry for each entry of announced: LastSeenMessageID as it stood when that message was
    // posted.
    QList<qint64> storedWhenPosted;
    // What the service itself lists as new after fetchFrom(), to be compared with what was posted.
    QList<Message> newMessages;
    std::size_t requests = 0;
};

} // namespace

TEST_F(MessageServiceTest, TheAddressIsTheHostSettingWithTheFixedPath) {
    struct Case {
        const char* host;
        const char* url; // empty: not fetched
    };
    const Case cases[] = {
        {"https://example.com", "https://example.com/mosaro/messages-dovozi.json"},
        {"https://example.com/", "https://example.com/mosaro/messages-dovozi.json"},
        {"https://example.com:8443", "https://example.com:8443/mosaro/messages-dovozi.json"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/mosaro/messages-dovozi.json"},
        {"http://localhost:8080", "http://localhost:8080/mosaro/messages-dovozi.json"},
        {"http://example.com", ""}, // plain http only to a loopback address
        {"ftp://example.com", ""},
        {"https://user@example.com", ""},
        {"https://example.com/other?x=", ""},
        {"example.com", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        defaults().setObject(QStringLiteral("MessageFeedHost"), QString::fromUtf8(c.host));
        // A refused host gives an empty URL, whose text is the empty string, so one comparison
        // serves both kinds of row.
        EXPECT_EQ(MessageService::messageURLFrom(defaults()).toString(), QString::fromUtf8(c.url)) << c.host;
    }
}

TEST_F(MessageServiceTest, ABodyIsReadWhollyOrNotAtAll) {
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        QList<qint64> ids;
    };
    // One bad element refuses the whole body, including good elements before it, as in the string
    // id row. 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so ids
    // must be read as integers. 9223372036854775808 is one more than a qint64 holds and must be
    // refused, not wrapped or clamped. The 100000 open brackets must come back as an error instead
    // of exhausting the stack.
    const Case cases[] = {
        {"three", feed({5, 3, 7}), true, {5, 3, 7}},
        {"empty array", "[]", true, {}},
        {"extra keys", R"([{"id":1,"message":"a","colour":"red","extra":{"n":[1]}}])", true, {1}},
        {"null title and link", R"([{"id":1,"message":"a","title":null,"link":null}])", true, {1}},
        {"negative and large ids",
         R"([{"id":-4,"message":"a"},{"id":9007199254740993,"message":"b"}])",
         true,
         {-4, 9007199254740993}},
        {"string id", R"([{"id":5,"message":"a"},{"id":"6","message":"b"}])", false, {}},
        {"fractional id", R"([{"id":5.5,"message":"a"}])", false, {}},
        {"id out of range", R"([{"id":9223372036854775808,"message":"a"}])", false, {}},
        {"no id", R"([{"message":"a"}])", false, {}},
        {"no message", R"([{"id":1,"message":"a"},{"id":2}])", false, {}},
        {"null message", R"([{"id":1,"message":null}])", false, {}},
        {"numeric title", R"([{"id":1,"message":"a","title":3}])", false, {}},
        {"array link", R"([{"id":1,"message":"a","link":["x"]}])", false, {}},
        {"object", R"({"id":1,"message":"a"})", false, {}},
        {"element not an object", R"([1])", false, {}},
        {"not json", "<html>", false, {}},
        {"deep nesting", std::string(100000, '['), false, {}},
    };
    for (const Case& c : cases) {
        const auto decoded = MessageFeed::decode(QByteArray::fromStdString(c.body));
        // Null when the result holds a DecodeError, which makes the pointer the answer to whether
        // the body was accepted.
        const auto* messages = std::get_if<QList<Message>>(&decoded);
        EXPECT_EQ(messages != nullptr, c.ok) << c.name;
        if (messages) {
            EXPECT_EQ(idsOf(*messages), c.ids) << c.name;
        } else {
            // A refusal must also say why; an empty description fails the row.
            EXPECT_FALSE(std::get<MessageFeed::DecodeError>(decoded).description.isEmpty()) << c.name;
        }
    }
    // The fields as given, the optional ones absent when null or missing.
    const auto decoded = MessageFeed::decode(
        R"([{"id":2,"title":"Hi <b>","message":"Body","link":"https://x.test/a"},{"id":3,"message":"B","title":null}])");
    const auto& messages = std::get<QList<Message>>(decoded);
    // The markup in the title stays as plain characters; decoding neither strips nor escapes it.
    EXPECT_EQ(messages[0], (Message{2, QStringLiteral("Hi <b>"), QStringLiteral("Body"),
                                    QStringLiteral("https://x.test/a")}));
    // A null title and a missing link both end up as nullopt, so later code has one kind of
    // absence to handle.
    EXPECT_EQ(messages[1], (Message{3, std::nullopt, QStringLiteral("B"), std::nullopt}));
}

TEST_F(MessageServiceTest, FetchesAnnounceOnlyMessagesAboveTheStoredId) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        // nullopt takes the key away altogether, which is not the same as storing 0.
        std::optional<qint64> stored;
        QList<qint64> announced;
        qint64 storedAfter;
        QString log;
    };
    // Spaces inside an array are valid JSON, so these 2097154 bytes would decode to an empty list.
    // The error can therefore come only from the size.
    const std::string twoMiB = "[" + std::string(2 * 1024 * 1024, ' ') + "]";
    // Ids are compared with the one stored before the fetch, not with a running maximum: with 1
    // stored, 9 then 8 announces both and stores 9. With nothing stored, 0, -2, 1, 2 announces 1
    // and 2, as if 0 were stored. The stored id never goes down: 2 and 3 against 5 leave 5. Only
    // status 200 has its body read, so a 201 or 404 carrying message 8 announces nothing.
    const Case cases[] = {
        {"new among old", 200, feed({5, 3, 7}), 4, {5, 7}, 7, "Found 2 new message(s)"},
        {"repeated ids", 200, feed({6, 6}), 5, {6, 6}, 6, "Found 2 new message(s)"},
        {"fresh account", 200, feed({0, -2, 1, 2}), std::nullopt, {1, 2}, 2, "Found 2 new message(s)"},
        {"unsorted feed", 200, feed({9, 8}), 1, {9, 8}, 9, "Found 2 new message(s)"},
        {"all seen", 200, feed({2, 3}), 5, {}, 5, "No new messages"},
        {"empty array", 200, "[]", 5, {}, 5, "No new messages"},
        {"a string id",
         200,
         R"([{"id":8,"message":"a"},{"id":"9","message":"b"}])",
         4,
         {},
         4,
         "Error fetching messages: "},
        {"created", 201, feed({8}), 4, {}, 4, "Failed to fetch messages: HTTP 201"},
        {"not modified", 304, "", 4, {}, 4, "Failed to fetch messages: HTTP 304"},
        {"not found", 404, feed({8}), 4, {}, 4, "Failed to fetch messages: HTTP 404"},
        {"server error", 500, "", 4, {}, 4, "Failed to fetch messages: HTTP 500"},
        {"empty body", 200, "", 4, {}, 4, "No messages available"},
        {"2 MiB body", 200, twoMiB, 4, {}, 4, "Error fetching messages: "},
    };
    for (const Case& c : cases) {
        announced.clear();
        storedWhenPosted.clear();
        if (c.stored) {
            defaults().setInteger(QStringLiteral("LastSeenMessageID"), *c.stored);
        } else {
            defaults().remove(QStringLiteral("LastSeenMessageID"));
        }
        // Made anew for each row, before the fetch, so that the count below covers only this row's
        // lines.
        test::LogLines log("Mosaro.general");
        fetchFrom({c.status, c.body, "application/json"});
        // Exactly one, also for the error statuses: a failed answer is not asked for again within
        // the same fetch.
        EXPECT_EQ(requests, 1u) << c.name;
        EXPECT_EQ(idsOf(announced), c.announced) << c.name;
        EXPECT_EQ(idsOf(newMessages), c.announced) << c.name;
        EXPECT_EQ(defaults().integer(QStringLiteral("LastSeenMessageID")), c.storedAfter) << c.name;
        EXPECT_EQ(log.containing(c.log), 1) << c.name << ": " << log.lines().join(" | ").toStdString();
        // The new highest id is stored before the first message goes out.
        for (qint64 stored : storedWhenPosted) {
            // With 5 and 7 new over a stored 4, both posts must already see 7; storing id by id
            // would show 5 at the first.
            EXPECT_EQ(stored, c.storedAfter) << c.name;
        }
    }
}

TEST_F(MessageServiceTest, NoServerAndNoHostOnlyLog) {
    {
        test::LogLines log("Mosaro.general");
        defaults().remove(QStringLiteral("MessageFeedHost"));
        MessageService service(defaults());
        QSignalSpy finished(&service, &MessageService::fetchFinished);
        service.fetchMessages();
        // fetchFinished must come even when there is no address to ask, or a caller waiting for it
        // would hang.
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(log.count(QStringLiteral("Invalid message URL")), 1);
    }
    {
        // A port nobody listens on.
        quint16 port = 0;
        {
            // Started only to learn a free port. It is closed at the end of this block, so the
            // fetch below finds the port without a listener.
            test::LoopbackServer gone;
            port = quint16(gone.url().section(QLatin1Char(':'), -1).toInt());
        }
        test::LogLines log("Mosaro.general");
        defaults().setObject(QStringLiteral("MessageFeedHost"),
                             QStringLiteral("http://127.0.0.1:%1").arg(port));
        // A failed connection must leave this 3 as it is.
        defaults().setInteger(QStringLiteral("LastSeenMessageID"), 3);
        MessageService service(defaults());
        QSignalSpy finished(&service, &MessageService::fetchFinished);
        service.fetchMessages();
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(log.containing(QStringLiteral("Error fetching messages: ")), 1);
        EXPECT_EQ(defaults().integer(QStringLiteral("LastSeenMessageID")), 3);
        EXPECT_TRUE(announced.isEmpty());
    }
}

TEST_F(MessageServiceTest, TheFirstFetchComesAfterTenSecondsThenEveryFiveMinutes) {
    // Set up before the service, so that its delays move only with advance() and the test need not
    // wait five minutes.
    test::ManualClockScope time;
    test::LoopbackServer server{{{feedPath, {200, "[]", "application/json"}}}};
    defaults().setObject(QStringLiteral("MessageFeedHost"), server.url());
    MessageService service(defaults());
    QSignalSpy finished(&service, &MessageService::fetchFinished);
    service.start();
    time.advance(9.9);
    EXPECT_EQ(server.requests().size(), 0u);
    // The repeating timer is not running yet; until the first fetch there is only the starting
    // delay.
    EXPECT_FALSE(service.isTimerRunning());
    time.advance(0.1);
    // The clock is simulated but the request is real, so its answer still has to be waited for in
    // the event loop.
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(server.requests().size(), 1u);
    // Runs what is still queued on the main queue, so that the timer is looked at after the
    // fetch's last steps.
    MainQueue::drain();
    EXPECT_TRUE(service.isTimerRunning());

    // 299 seconds after the first fetch brings nothing and the 300th brings the second. The third,
    // after another 300, shows that the timer repeats.
    time.advance(299);
    EXPECT_EQ(server.requests().size(), 1u);
    time.advance(1);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(server.requests().size(), 2u);
    time.advance(300);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests()[2].path, feedPath);
    EXPECT_EQ(server.requests()[2].method, "GET");
}

// Every answer carries the complete JSON body, so parsing whatever arrived would announce 9 each
// time. Only the HTTP framing tells a whole transfer from a cut one, and a cut one must be treated
// as an error.
TEST_F(MessageServiceTest, OnlyATransferThatEndsWholeIsRead) {
    const QByteArray body = QByteArray::fromStdString(feed({9}));
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // Only the stated length varies. The body is 25 bytes, so body.size() + 100 promises 125 and
    // leaves the client waiting for 100 that never come.
    const auto withLength = [&](qsizetype length) {
        return head + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n" + body;
    };
    // The chunk size is written in hexadecimal, so 25 bytes become 19. The closing chunk of size 0
    // is left off here and added in the one row that should succeed.
    const QByteArray chunked = head + "Transfer-Encoding: chunked\r\n\r\n" +
                               QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
    struct Case {
        const char* name;
        QByteArray answer;
        bool closeAfter;
        bool whole;
    };
    // Closing ends the body only when neither a length nor chunks were given. With a full length
    // or a last chunk, the fetch must finish although the connection stays open.
    const Case cases[] = {
        {"a longer length, then a stall", withLength(body.size() + 100), false, false},
        {"a longer length, then closed", withLength(body.size() + 100), true, false},
        {"the whole length, then a stall", withLength(body.size()), false, true},
        {"no length, ended by closing", head + "\r\n" + body, true, true},
        {"chunked, closed before the last chunk", chunked, true, false},
        {"chunked with its last chunk, then a stall", chunked + "0\r\n\r\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept outside the lambda because the checks after it still read the server's count and
        // the log.
        std::optional<RawAnswerServer> server;
        std::optional<test::LogLines> log;
        QList<qint64> newMessages;
        // Can be run again with another deadline, so it rebuilds the server, log and service and
        // resets the stored id. It returns whether a request arrived, which tells a deadline that
        // cut the answer from one that passed before the server was asked.
        const auto fetch = [&](std::chrono::milliseconds deadline) {
            announced.clear();
            defaults().setInteger(QStringLiteral("LastSeenMessageID"), 4);
            log.reset();
            server.reset();
            server.emplace(c.answer, c.closeAfter);
            defaults().setObject(QStringLiteral("MessageFeedHost"), server->url());
            log.emplace("Mosaro.general");
            MessageService service(defaults());
            service.setFetchTimeout(deadline);
            QSignalSpy finished(&service, &MessageService::fetchFinished);
            service.fetchMessages();
            EXPECT_TRUE(finished.wait(60000));
            newMessages = idsOf(service.newMessages());
            return server->requests() > 0;
        };
        // Only a stall short of the whole answer waits for the deadline.
        if (!c.whole && !c.closeAfter) {
            ASSERT_NE(test::deadlinePastTheRequest(fetch, std::chrono::milliseconds(300)).count(), 0);
        } else {
            fetch(test::generousDeadline);
        }
        EXPECT_GE(server->requests(), 1); // a connection closed early may be tried again
        EXPECT_EQ(idsOf(announced), c.whole ? QList<qint64>{9} : QList<qint64>{});
        EXPECT_EQ(newMessages, c.whole ? QList<qint64>{9} : QList<qint64>{});
        EXPECT_EQ(defaults().integer(QStringLiteral("LastSeenMessageID")), c.whole ? 9 : 4);
        EXPECT_EQ(log->containing(c.whole ? QStringLiteral("Found 1 new message(s)")
                                          : QStringLiteral("Error fetching messages: ")),
                  1)
            << log->lines().join(" | ").toStdString();
    }
}

TEST_F(MessageServiceTest, AnAnswerThatNeverEndsEndsTheFetchAndTheNextFetchGoesThrough) {
    const QString longHead = QStringLiteral("The answer's header is longer than 65536 bytes");
    const QString tooLarge = QStringLiteral("the response is larger than 1048576 bytes");
    // Keyed by the form's name. A name without a row gives an empty text, so a new form needs its
    // message here. The %1 is filled with the deadline in use.
    const QHash<QString, QString> expected = {
        {QStringLiteral("body without a length"), tooLarge},
        {QStringLiteral("chunked body"), tooLarge},
        {QStringLiteral("status line"), longHead},
        {QStringLiteral("header lines"), longHead},
        {QStringLiteral("one header line"), longHead},
        {QStringLiteral("chunk-size line"), QStringLiteral("A chunk-size line is longer than 1024 bytes")},
        {QStringLiteral("interim answers"),
         QStringLiteral("More than 8 interim answers came before the answer")},
        {QStringLiteral("header lines, slowly"), QStringLiteral("no complete response within %1 ms")},
    };
    auto forms = test::EndlessAnswerServer::forms();
    // A 13-byte line every 20 ms would take about 100 seconds to reach the 65536-byte limit, so
    // the deadline comes first. Bytes keep arriving, so it must cover the whole response and not
    // just silence.
    forms.append({"header lines, slowly", "HTTP/1.1 200 OK\r\n", "X-Filler: a\r\n", 20});
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        announced.clear();
        defaults().setInteger(QStringLiteral("LastSeenMessageID"), 4);
        std::optional<test::EndlessAnswerServer> server;
        std::optional<MessageService> service;
        int errors = 0;
        QStringList lines;
        const auto fetch = [&](std::chrono::milliseconds deadline) {
            // The service goes before the server it talks to. Both live outside the lambda, as the
            // second fetch uses the same pair.
            service.reset();
            server.reset();
            server.emplace(form);
            defaults().setObject(QStringLiteral("MessageFeedHost"), server->url());
            service.emplace(defaults());
            service->setFetchTimeout(deadline);
            QSignalSpy finished(&*service, &MessageService::fetchFinished);
            test::LogLines log("Mosaro.general");
            service->fetchMessages();
            EXPECT_TRUE(finished.wait(60000));
            QString error = expected.value(QString::fromLatin1(form.name));
            // Only the timed form has a place for the number; arg() on a text without one would
            // log a warning.
            if (form.intervalMs > 0) {
                error = error.arg(deadline.count());
            }
            errors = log.count(QStringLiteral("Error fetching messages: ") + error);
            lines = log.lines();
            return server->requests() > 0;
        };
        // Only the slow answer is ended by the deadline; the limits end the others.
        if (form.intervalMs > 0) {
            ASSERT_NE(test::deadlinePastTheRequest(fetch, std::chrono::milliseconds(400)).count(), 0);
        } else {
            fetch(test::generousDeadline);
        }
        EXPECT_EQ(errors, 1) << lines.join(" | ").toStdString();
        // The server would go on sending, so the service has to close the connection itself.
        // qWaitFor() runs the event loop until that is seen.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->closedConnections() == 1; }, 30000));
        EXPECT_TRUE(announced.isEmpty());

        // The next fetch reaches the host and is read, given all the time it needs.
        const QByteArray body = QByteArray::fromStdString(feed({9}));
        server->answerWith("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                           "\r\n\r\n" + body);
        // The slow form leaves a short deadline on this service, which could cut off a good
        // answer.
        service->setFetchTimeout(test::generousDeadline);
        QSignalSpy finished(&*service, &MessageService::fetchFinished);
        service->fetchMessages();
        ASSERT_TRUE(finished.wait(60000));
        // One request from the failed fetch and one from this: neither was repeated.
        EXPECT_EQ(server->requests(), 2);
        // Message 9 counts as new because the failed fetch left the stored id at 4.
        EXPECT_EQ(idsOf(announced), QList<qint64>{9});
    }
}
