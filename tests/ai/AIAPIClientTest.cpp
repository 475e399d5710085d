// The service client against a loopback server inside the test.

#include "ai/AIAPIClient.h"
#include "ai/LoopbackHttpService.h"
#include "platform/DeadlinePastTheRequest.h"
#include "platform/EndlessAnswerServer.h"
#include "settings/LanguageManager.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace mosaro {
namespace {

using test::LoopbackHttpService;

// Runs the client against servers on the loopback address and checks which answer or error each
// reply, time-out or broken connection becomes. rearrange() makes one call and waits in an event
// loop until the callback delivers either a response or an APIError, and errorOf() picks out the
// error. Requests are counted on the server's side, which shows what was really sent. Where the
// deadline itself must end the call, deadlinePastTheRequest() drives the tries, so that the time
// runs out after the request has arrived and not while still connecting.
const QByteArray validAnswer = R"({"id":"x1","action":"remove","success":true,"confidence":0.9,
                                   "mutations":{"app_ids":[4]}})";

// Runs one rearrange call and waits for its answer.
AIAPIClient::Answer rearrange(const AIAPIClient& client,
                              const QString& instruction = QStringLiteral("tidy up"),
                              std::optional<qint64> currentPage = 2) {
    // Stays empty when the callback does not come, which tells a call that hung from one that
    // ended with an error.
    std::optional<AIAPIClient::Answer> answer;
    AIRearrangeRequest::AIGrid grid;
    grid.pages.push_back(
        {1, std::nullopt, {{4, QStringLiteral("Mail"), QStringLiteral("com.mail")}}, std::nullopt});
    // An event loop of its own, so that a fast stream of bytes is taken as fast as it comes.
    QEventLoop loop;
    // Ends the wait after 30 seconds, so a lost callback fails the check below instead of hanging
    // the run. With the loop as its context, the timer cannot fire once the loop is gone.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    client.rearrange(instruction, grid, currentPage, 35, [&](AIAPIClient::Answer a) {
        answer = std::move(a);
        // quit() ends a loop that is already running and does nothing before exec(), so the
        // callback has to come after the call has returned.
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(answer.has_value());
    // Without an answer the failure is already recorded; the stand-by error just gives the caller
    // something to examine.
    return answer.value_or(APIError::invalidResponse());
}

// Nothing means that the call brought a proper answer, so callers must test the result before they
// read it.
std::optional<APIError> errorOf(const AIAPIClient::Answer& answer) {
    if (const auto* error = std::get_if<APIError>(&answer)) {
        return *error;
    }
    return std::nullopt;
}

TEST(AIAPIClient, SendsTheTrimmedInstructionAndReturnsTheAnswer) {
    LoopbackHttpService service([](const auto&) { return LoopbackHttpService::json(200, validAnswer); });
    // Blanks, tabs and line breaks go from both ends, while the space inside "tidy up" stays.
    const auto answer = rearrange(AIAPIClient(service.baseURL()), QStringLiteral("  \n tidy up \t\n"));

    // The message after << is evaluated when the check fails, which is the one case where
    // errorOf() has a value to read.
    ASSERT_TRUE(std::holds_alternative<AIRearrangeResponse>(answer))
        << errorOf(answer)->description().toStdString();
    EXPECT_EQ(std::get<AIRearrangeResponse>(answer).id, QStringLiteral("x1"));
    ASSERT_EQ(service.requests().size(), 1);
    const auto& request = service.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/ai/rearrange");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value(QStringLiteral("instruction")).toString(), QStringLiteral("tidy up"));
    EXPECT_EQ(body.value(QStringLiteral("currentPage")).toInteger(), 2);
    EXPECT_EQ(body.value(QStringLiteral("maxItemsPerPage")).toInteger(), 35);
}

TEST(AIAPIClient, EveryStatusBecomesItsAnswerOrError) {
    const QString limitText = localized("ai_error_usage_limit");
    // If the key came back as its own text, the 429 rows would compare the key with itself and
    // prove nothing about the message.
    ASSERT_NE(limitText, QStringLiteral("ai_error_usage_limit"));
    // The status decides before the body does: 500 with a valid answer is still an HTTP error,
    // while 204 counts as success and then fails to decode because it has no body. For 429, a
    // reason that is present is taken as it is, even when empty; null or unreadable JSON falls
    // back to the localized limit text.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        std::optional<APIError::Kind> kind; // nothing: an answer
        QString description;                // prefix of the error's log description
    } cases[] = {
        {"200 answer", 200, validAnswer, std::nullopt, {}},
        {"201 answer", 201, validAnswer, std::nullopt, {}},
        {"204 without body",
         204,
         {},
         APIError::Kind::decodingError,
         QStringLiteral("Failed to decode response: ")},
        {"200 empty body",
         200,
         {},
         APIError::Kind::decodingError,
         QStringLiteral("Failed to decode response: ")},
        {"200 not JSON", 200, "<html>", APIError::Kind::decodingError,
         QStringLiteral("Failed to decode response: ")},
        {"200 mistyped", 200, R"({"action":"remove","success":"yes","confidence":1})",
         APIError::Kind::decodingError, QStringLiteral("Failed to decode response: ")},
        {"429 with reason", 429, R"({"reason":"Ten a day, come back tomorrow","limit":10})",
         APIError::Kind::usageLimitReached, QStringLiteral("Ten a day, come back tomorrow")},
        {"429 with empty reason", 429, R"({"reason":""})", APIError::Kind::usageLimitReached, QString()},
        {"429 with null reason", 429, R"({"reason":null})", APIError::Kind::usageLimitReached, limitText},
        {"429 not JSON", 429, "slow down", APIError::Kind::usageLimitReached, limitText},
        {"500", 500, validAnswer, APIError::Kind::httpError, QStringLiteral("HTTP 500: AI endpoint error")},
        {"404", 404, {}, APIError::Kind::httpError, QStringLiteral("HTTP 404: AI endpoint error")},
        {"302", 302, {}, APIError::Kind::httpError, QStringLiteral("HTTP 302: AI endpoint error")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each row; its handler refers to the row, so it must not outlive this
        // turn of the loop.
        LoopbackHttpService service([&](const auto&) { return LoopbackHttpService::json(c.status, c.body); });
        const auto answer = rearrange(AIAPIClient(service.baseURL()));
        const auto error = errorOf(answer);
        if (!c.kind) {
            EXPECT_FALSE(error) << error->description().toStdString();
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, *c.kind);
        // The limit text is compared in full, because an empty expected text is a prefix of
        // anything and startsWith() would accept whatever came. The other kinds carry details
        // after the prefix that depend on the failure.
        if (c.kind == APIError::Kind::usageLimitReached) {
            EXPECT_EQ(error->description(), c.description);
        } else {
            EXPECT_TRUE(error->logDescription().startsWith(c.description))
                << error->logDescription().toStdString();
        }
        // What the user is shown is the kind's own text, not the detail.
        if (c.kind == APIError::Kind::decodingError) {
            EXPECT_EQ(error->description(), localized("ai_error_unreadable_answer"));
        }
        if (c.kind == APIError::Kind::httpError) {
            EXPECT_EQ(error->statusCode, c.status);
            EXPECT_EQ(error->description(), localizedFormat("ai_error_http", qint64(c.status)));
            // Both sides of the comparison above come from the same formatter. This line shows
            // that the number really is in the text.
            EXPECT_TRUE(error->description().contains(QString::number(c.status)));
        }
    }
}

TEST(AIAPIClient, NothingIsSentForABlankInstructionOrAnAddressWeDoNotUse) {
    LoopbackHttpService service([](const auto&) { return LoopbackHttpService::json(200, validAnswer); });
    // The two rows without an instruction use the address of the running service, so a request
    // sent by mistake would show up in the count at the end. The other rows have an instruction,
    // which leaves the address as the reason for refusal.
    const struct {
        const char* name;
        QString base;
        QString instruction;
    } cases[] = {
        {"blank instruction", service.baseURL(), QStringLiteral(" \n\t \r\n")},
        {"empty instruction", service.baseURL(), QString()},
        {"no base address", QString(), QStringLiteral("tidy")},
        {"plain http to another host", QStringLiteral("http://example.com"), QStringLiteral("tidy")},
        {"another scheme", QStringLiteral("ftp://127.0.0.1"), QStringLiteral("tidy")},
        {"no host", QStringLiteral("https://"), QStringLiteral("tidy")},
        {"not an address", QStringLiteral("https://exa mple.com"), QStringLiteral("tidy")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = errorOf(rearrange(AIAPIClient(c.base), c.instruction));
        ASSERT_TRUE(error);
        // A blank instruction is reported with the same kind as an unusable address, so callers
        // cannot tell the two apart by the error.
        EXPECT_EQ(error->kind, APIError::Kind::invalidURL);
        EXPECT_EQ(error->logDescription(), QStringLiteral("Invalid URL"));
        EXPECT_EQ(error->description(), localized("ai_error_invalid_address"));
    }
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST(AIAPIClient, AcceptsHttpsAndLoopbackHttpOnly) {
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {{"https://api.example.com/api/ai/rearrange", true},
                 {"http://127.0.0.1:8080/x", true},
                 {"http://[::1]:8080/x", true},
                 {"http://localhost/x", true},
                 {"http://127.0.0.2/x", true},
                 {"http://api.example.com/x", false},
                 {"http://10.0.0.1/x", false},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(AIAPIClient::isAcceptedAddress(QUrl(QString::fromLatin1(c.url))), c.accepted) << c.url;
    }
}

// A call to a service (made anew for each try) that answers with handler,
// whose deadline ran out only after the service had the request; the
// call's error.
std::optional<APIError> callPastTheRequest(std::optional<LoopbackHttpService>& service,
                                           const LoopbackHttpService::Handler& handler,
                                           std::chrono::milliseconds first) {
    // Overwritten by each try, so the error returned belongs to the last one.
    std::optional<APIError> error;
    const auto call = [&](std::chrono::milliseconds deadline) {
        service.reset();
        // A new service has no requests yet, so the result of this try cannot come from an earlier
        // one.
        service.emplace(handler);
        AIAPIClient client(service->baseURL());
        // Has to be set before the call, which takes its deadline from the client.
        client.rearrangeTimeout = deadline;
        error = errorOf(rearrange(client));
        // Tells the helper whether the deadline was long enough. A try that ran out while
        // connecting would also report a time-out, but without testing the wait for an answer.
        return !service->requests().isEmpty();
    };
    EXPECT_NE(test::deadlinePastTheRequest(call, first).count(), 0) << "no try reached the service";
    return error;
}

TEST(AIAPIClient, AServerThatNeverAnswersTimesOut) {
    // Held by the test and not by the helper, because its open connections are still counted after
    // the call has ended.
    std::optional<LoopbackHttpService> service;
    // An empty optional from the handler means that no reply is sent, so the deadline is what ends
    // the call.
    const auto error = callPastTheRequest(
        service, [](const auto&) { return std::optional<LoopbackHttpService::Reply>(); },
        std::chrono::milliseconds(300));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, APIError::Kind::transport);
    EXPECT_EQ(error->transportKind, APIError::Transport::timedOut);
    EXPECT_EQ(error->logDescription(), QStringLiteral("The request timed out."));
    EXPECT_EQ(error->description(), localized("ai_error_timed_out"));
    // The request given up on does not keep its connection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->openConnections() == 0; }, 30000));
}

TEST(AIAPIClient, NoRedirectIsFollowed) {
    // Where a followed redirect would land: it must hear nothing.
    LoopbackHttpService elsewhere([](const auto&) { return LoopbackHttpService::json(200, validAnswer); });
    // The target would give a valid answer, so a client that followed the redirect would return
    // success and fail the check for an error as well.
    const QByteArray target = elsewhere.baseURL().toUtf8() + "/api/ai/rearrange";
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        LoopbackHttpService service([&](const auto&) {
            return std::optional(LoopbackHttpService::Reply{status, {}, {{"Location", target}}});
        });
        const AIAPIClient client(service.baseURL());
        const auto error = errorOf(rearrange(client));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, APIError::Kind::httpError);
        EXPECT_EQ(error->statusCode, status);
        // The log names the status and then the client's own redirect message, where other HTTP
        // errors have a general text.
        EXPECT_EQ(error->logDescription(), QStringLiteral("HTTP %1: ").arg(status) +
                                               QString::fromLatin1(AIAPIClient::redirectMessage));

        // The outcome report stays where it was sent too.
        client.reportOutcome(QStringLiteral("run-1"), QStringLiteral("accepted"));
        // The first request is the rearrange call and the second the report. The report hands back
        // no result here, so its arrival at the service is the sign to wait for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.requests().size() == 2; }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return service.openConnections() == 0; }, 30000));
        // Leaves a moment for a followed redirect to reach the other service; without it the check
        // at the end could come too early.
        QTest::qWait(50);
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST(AIAPIClient, AnAnswerBeyondTheLimitIsNotRead) {
    const qint64 limit = AIAPIClient::maxAnswerBytes;
    // A valid answer padded with blanks to the size wanted.
    const auto answerOf = [](qint64 size) {
        return validAnswer + QByteArray(size - validAnswer.size(), ' ');
    };
    // The limit is inclusive. When no length is given, the bytes have to be counted as they
    // arrive. In the last row the header announces 209715200 bytes, which is 200 MiB, but a short
    // valid answer follows, so the announced length alone must cause the refusal.
    const struct {
        const char* name;
        LoopbackHttpService::Reply reply;
        bool fits;
    } cases[] = {
        {"exactly the limit", {200, answerOf(limit)}, true},
        {"one byte more", {200, answerOf(limit + 1)}, false},
        {"one byte more, length not given", {200, answerOf(limit + 1), {}, false}, false},
        {"a length far beyond, body cut short",
         {200, validAnswer, {{"Content-Length", "209715200"}}, false},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpService service([&](const auto&) { return std::optional(c.reply); });
        const auto error = errorOf(rearrange(AIAPIClient(service.baseURL())));
        if (c.fits) {
            EXPECT_FALSE(error) << error->description().toStdString();
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, APIError::Kind::responseTooLarge);
        // The 4 is written out here and in the next line, so another value of maxAnswerBytes means
        // changing both.
        EXPECT_EQ(error->logDescription(), QStringLiteral("Response from server is larger than 4 MiB"));
        EXPECT_EQ(error->description(), localizedFormat("ai_error_answer_too_large", qint64(4)));
        // The client has to drop the connection itself instead of leaving the rest of the body to
        // arrive.
        EXPECT_TRUE(QTest::qWaitFor([&] { return service.openConnections() == 0; }, 30000));
    }
}

TEST(AIAPIClient, ATrickledAnswerEndsAtTheDeadline) {
    // A byte every 50 ms never leaves the connection idle for long.
    std::optional<LoopbackHttpService> service;
    // The answer has more than 80 bytes, and at 50 ms each they take over 4 seconds. A deadline of
    // 500 ms, the first one tried, runs out in the middle. A limit on idle time alone would not
    // end this call, since each byte would start it afresh.
    const auto error = callPastTheRequest(
        service,
        [](const auto&) {
            return std::optional(LoopbackHttpService::Reply{200, validAnswer, {}, true, 50});
        },
        std::chrono::milliseconds(500));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, APIError::Kind::transport);
    EXPECT_EQ(error->transportKind, APIError::Transport::timedOut);
    EXPECT_EQ(error->logDescription(), QStringLiteral("The request timed out."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->openConnections() == 0; }, 30000));
}

TEST(AIAPIClient, AnAnswerThatNeverEndsEndsTheCallAndTheNextCallGoesThrough) {
    const QString tooLarge = QStringLiteral("Response from server is larger than 4 MiB");
    const QString longHead = QStringLiteral("The answer's header is longer than 65536 bytes");
    // Looked up by the name of the form, so each form needs a row: a name not found gives an empty
    // description to compare with. The texts contain the limits themselves: 65536 bytes for the
    // head, 1024 for a chunk-size line and 8 interim answers.
    const QHash<QString, std::pair<APIError::Kind, QString>> expected = {
        {QStringLiteral("body without a length"), {APIError::Kind::responseTooLarge, tooLarge}},
        {QStringLiteral("chunked body"), {APIError::Kind::responseTooLarge, tooLarge}},
        {QStringLiteral("status line"), {APIError::Kind::transport, longHead}},
        {QStringLiteral("header lines"), {APIError::Kind::transport, longHead}},
        {QStringLiteral("one header line"), {APIError::Kind::transport, longHead}},
        {QStringLiteral("chunk-size line"),
         {APIError::Kind::transport, QStringLiteral("A chunk-size line is longer than 1024 bytes")}},
        {QStringLiteral("interim answers"),
         {APIError::Kind::transport, QStringLiteral("More than 8 interim answers came before the answer")}},
        {QStringLiteral("status line, slowly"),
         {APIError::Kind::transport, QStringLiteral("The request timed out.")}},
    };
    auto forms = test::EndlessAnswerServer::forms();
    // A status line sent one letter every 20 ms. Reaching 65536 bytes would take more than 20
    // minutes, so the deadline comes long before the limit.
    forms.append({"status line, slowly", "HTTP/1.1 200 ", "O", 20});
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const auto [kind, description] = expected.value(QString::fromLatin1(form.name));
        std::optional<test::EndlessAnswerServer> server;
        // Declared outside the call so that the same client can be used again after the endless
        // answer.
        std::optional<AIAPIClient> client;
        std::optional<APIError> error;
        const auto call = [&](std::chrono::milliseconds deadline) {
            server.reset();
            server.emplace(form);
            client.emplace(server->url());
            client->rearrangeTimeout = deadline;
            error = errorOf(rearrange(*client));
            return server->requests() > 0;
        };
        // Only the slow answer is ended by the deadline; the limits end the others.
        if (form.intervalMs > 0) {
            // The deadline grows from 400 ms until a try reaches the server, as the time-out is
            // the result wanted here.
            ASSERT_NE(test::deadlinePastTheRequest(call, std::chrono::milliseconds(400)).count(), 0);
        } else {
            // The generous deadline keeps a slow machine from turning the expected limit error
            // into a time-out.
            call(test::generousDeadline);
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, kind);
        EXPECT_EQ(error->logDescription(), description);
        if (kind == APIError::Kind::transport) {
            // A head past its limits is an answer that cannot be read; the slow one ran out of time.
            EXPECT_EQ(error->transportKind, form.intervalMs > 0 ? APIError::Transport::timedOut
                                                                : APIError::Transport::brokenAnswer);
        }
        // Waits for the first connection to close before the server changes its answer, so the
        // next call has to open one of its own.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->closedConnections() == 1; }, 30000));

        // The same client reaches the service again, given all the time it needs.
        server->answerWith("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(validAnswer.size()) +
                           "\r\n\r\n" + validAnswer);
        client->rearrangeTimeout = test::generousDeadline;
        const auto answer = rearrange(*client);
        EXPECT_FALSE(errorOf(answer)) << errorOf(answer)->description().toStdString();
        // One request met the endless answer and one the proper one. Earlier tries of the slow
        // form are not counted, since each had its own server.
        EXPECT_EQ(server->requests(), 2);
    }
}

TEST(AIAPIClient, AClosedPortIsARefusedConnection) {
    quint16 port = 0;
    {
        // The system picks a free port, and the probe closes at the end of this block. The number
        // is then one that was free a moment ago, so connecting to it is refused at once instead
        // of timing out.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    const auto error = errorOf(rearrange(AIAPIClient(QStringLiteral("http://127.0.0.1:%1").arg(port))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, APIError::Kind::transport);
    EXPECT_EQ(error->transportKind, APIError::Transport::connectionRefused);
    // The socket's own words stay in the detail, for the log.
    EXPECT_FALSE(error->logDescription().isEmpty());
    EXPECT_EQ(error->description(), localized("ai_error_connection_refused"));
}

TEST(AIAPIClient, AnAnswerCutShortIsAClosedConnection) {
    // 1000 bytes announced, fewer sent, then the connection ends.
    LoopbackHttpService service([](const auto&) {
        // The false keeps the service from adding a length of its own beside the one announced.
        // What arrives is a complete JSON answer, yet it must not be accepted, because fewer than
        // the announced 1000 bytes came.
        return std::optional(
            LoopbackHttpService::Reply{200, validAnswer, {{"Content-Length", "1000"}}, false});
    });
    const auto error = errorOf(rearrange(AIAPIClient(service.baseURL())));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, APIError::Kind::transport);
    EXPECT_EQ(error->transportKind, APIError::Transport::connectionClosed);
    EXPECT_EQ(error->description(), localized("ai_error_connection_closed"));
}

TEST(AIAPIClient, AnUntrustedCertificateIsASecureConnectionFailure) {
    // The certificate is made for the run, so no authority vouches for it. Without this check, a
    // machine where openssl fails would go on to test something else.
    const auto identity = test::EndlessAnswerServer::loopbackIdentity();
    ASSERT_FALSE(identity.certificate.isNull()) << "openssl made no certificate";
    // Over a plain connection this answer would have no end. Here it is not reached, because the
    // handshake fails first.
    test::EndlessAnswerServer server({"body without a length", "HTTP/1.1 200 OK\r\n\r\n", "x"}, identity);
    const auto error = errorOf(rearrange(AIAPIClient(server.url())));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, APIError::Kind::transport);
    EXPECT_EQ(error->transportKind, APIError::Transport::secureConnection);
    EXPECT_EQ(error->description(), localized("ai_error_secure_connection_failed"));
    // The handshake comes before the request, so the instruction has not left the client when the
    // certificate is refused.
    EXPECT_EQ(server.requests(), 0);
}

TEST(AIAPIClient, EachWayAnExchangeEndsHasItsOwnTransportKind) {
    using Result = BoundedHttpExchange::Result;
    using Transport = APIError::Transport;
    // Builds a failed result with no status or body. The raw text is the same in each row, which
    // lets the loop check that it reaches the log unchanged.
    const auto failed = [](Result::Failure failure, QAbstractSocket::SocketError socketError) {
        return Result{Result::Outcome::failed, 0, {}, {}, QStringLiteral("raw text"), failure, socketError};
    };
    // The socket error counts when the failure is of kind socket; the other failures pass
    // UnknownSocketError and are told apart by the failure alone. Several causes share a kind: a
    // handshake error, an internal TLS error and missing TLS are all secureConnection, and a
    // remote close and a cut-short answer are both connectionClosed.
    const struct {
        const char* name;
        Result result;
        Transport kind;
    } cases[] = {
        {"timed out",
         {Result::Outcome::timedOut, 0, {}, {}, QStringLiteral("raw text")},
         Transport::timedOut},
        {"aborted", {Result::Outcome::aborted, 0, {}, {}, QStringLiteral("raw text")}, Transport::cancelled},
        {"refused", failed(Result::Failure::socket, QAbstractSocket::ConnectionRefusedError),
         Transport::connectionRefused},
        {"host not found", failed(Result::Failure::socket, QAbstractSocket::HostNotFoundError),
         Transport::hostNotFound},
        {"socket time-out", failed(Result::Failure::socket, QAbstractSocket::SocketTimeoutError),
         Transport::timedOut},
        {"network", failed(Result::Failure::socket, QAbstractSocket::NetworkError),
         Transport::networkUnreachable},
        {"handshake", failed(Result::Failure::socket, QAbstractSocket::SslHandshakeFailedError),
         Transport::secureConnection},
        {"TLS internal", failed(Result::Failure::socket, QAbstractSocket::SslInternalError),
         Transport::secureConnection},
        {"remote closed", failed(Result::Failure::socket, QAbstractSocket::RemoteHostClosedError),
         Transport::connectionClosed},
        {"proxy", failed(Result::Failure::socket, QAbstractSocket::ProxyConnectionRefusedError),
         Transport::proxy},
        {"other socket error", failed(Result::Failure::socket, QAbstractSocket::SocketResourceError),
         Transport::other},
        {"cut short", failed(Result::Failure::cutShort, QAbstractSocket::UnknownSocketError),
         Transport::connectionClosed},
        {"broken answer", failed(Result::Failure::brokenAnswer, QAbstractSocket::UnknownSocketError),
         Transport::brokenAnswer},
        {"no TLS", failed(Result::Failure::tlsUnavailable, QAbstractSocket::UnknownSocketError),
         Transport::secureConnection},
    };
    // Collects each distinct text once. The fourteen rows cover ten kinds, so two kinds that
    // shared a text would leave fewer than ten entries.
    QSet<QString> texts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const APIError error = AIAPIClient::transportError(c.result);
        EXPECT_EQ(error.kind, APIError::Kind::transport);
        EXPECT_EQ(error.transportKind, c.kind);
        EXPECT_EQ(error.logDescription(), QStringLiteral("raw text"));
        const QString shown = error.description();
        EXPECT_EQ(shown, localized(APIError::transportKey(c.kind)));
        // Guards the comparison above, which would also pass if a key without a text came back as
        // itself.
        EXPECT_NE(shown, QString::fromLatin1(APIError::transportKey(c.kind))) << "no such key";
        texts.insert(shown);
    }
    // Ten kinds, ten texts.
    EXPECT_EQ(texts.size(), 10);
}

TEST(AIAPIClient, AnOutcomeIsPatchedToTheEncodedExecutionId) {
    LoopbackHttpService service([](const auto&) { return LoopbackHttpService::Reply{200, {}}; });
    const AIAPIClient client(service.baseURL());
    client.reportOutcome(QString(), QStringLiteral("accepted")); // no id: nothing goes out
    // The id must stay a single path segment, so the slash becomes %2F and the space %20, while ?
    // and # are encoded to keep them from starting a query or fragment. The letter é is two bytes
    // in UTF-8 and becomes %C3%A9.
    client.reportOutcome(QStringLiteral("a/b c?d#é"), QStringLiteral("accepted"));
    client.reportOutcome(QStringLiteral("run-2"), QStringLiteral("failed_to_apply"),
                         QStringLiteral("Page 3 is full"));
    // Waits for at least two, so that a request too many ends the wait as well and is then caught
    // by the exact count below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.requests().size() >= 2; }, 30000));

    QList<LoopbackHttpService::Request> requests = service.requests();
    // Neither report waits for the other, so they may arrive in either order. Sorted by target,
    // the id that starts with a comes before run-2.
    std::sort(requests.begin(), requests.end(),
              [](const auto& a, const auto& b) { return a.target < b.target; });
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "PATCH");
    EXPECT_EQ(requests[0].target, "/api/ai/rearrange/a%2Fb%20c%3Fd%23%C3%A9/outcome");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
    // The whole object is compared, so a report without a reason must leave the key out and not
    // send it empty or null.
    EXPECT_EQ(QJsonDocument::fromJson(requests[0].body).object(),
              (QJsonObject{{QStringLiteral("outcome"), QStringLiteral("accepted")}}));
    EXPECT_EQ(requests[1].target, "/api/ai/rearrange/run-2/outcome");
    EXPECT_EQ(QJsonDocument::fromJson(requests[1].body).object(),
              (QJsonObject{{QStringLiteral("outcome"), QStringLiteral("failed_to_apply")},
                           {QStringLiteral("reason"), QStringLiteral("Page 3 is full")}}));
}

} // namespace
} // namespace mosaro
