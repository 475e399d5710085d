// HTTP exchanges within limits against loopback servers, plain and over TLS:
// an answer that never ends, in any of its parts, ends the exchange with its
// own error and closes the connection, and the next exchange goes through. A
// server whose certificate is not trusted is sent nothing.

#include "platform/BoundedHttpExchange.h"
#include "ai/LoopbackHttpService.h"
#include "platform/DeadlinePastTheRequest.h"
#include "platform/EndlessAnswerServer.h"

#include <QSslConfiguration>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace mosaro;
using Outcome = BoundedHttpExchange::Result::Outcome;

namespace {

using Tls = test::EndlessAnswerServer::Tls;

// A request for the feed; over https it trusts the certificate given.
QNetworkRequest feedRequest(const QString& url, const std::optional<Tls>& trusted = std::nullopt) {
    QNetworkRequest request(QUrl(url + QStringLiteral("/feed.json")));
    if (trusted) {
        QSslConfiguration configuration = request.sslConfiguration();
        configuration.addCaCertificate(trusted->certificate);
        request.setSslConfiguration(configuration);
    }
    return request;
}

BoundedHttpExchange::Result exchangeWith(const QNetworkRequest& request,
                                         const BoundedHttpExchange::Limits& limits) {
    std::optional<BoundedHttpExchange::Result> result;
    BoundedHttpExchange::start(request, "GET", {}, limits,
                               [&](BoundedHttpExchange::Result r) { result = std::move(r); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    return result.value_or(BoundedHttpExchange::Result{});
}

const Tls& loopbackIdentity() {
    static const Tls identity = test::EndlessAnswerServer::loopbackIdentity();
    return identity;
}

// Plain (false) and over TLS (true).
class BoundedHttpExchangeOver : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            ASSERT_FALSE(loopbackIdentity().certificate.isNull()) << "openssl made no certificate";
            tls_ = loopbackIdentity();
        }
    }
    std::optional<Tls> tls_;
};

} // namespace

TEST_P(BoundedHttpExchangeOver, AnAnswerThatNeverEndsEndsTheExchangeAndItsConnection) {
    struct Expected {
        Outcome outcome;
        QString error;
    };
    const QHash<QString, Expected> expected = {
        {QStringLiteral("body without a length"), {Outcome::tooLarge, {}}},
        {QStringLiteral("chunked body"), {Outcome::tooLarge, {}}},
        {QStringLiteral("status line"),
         {Outcome::failed, QStringLiteral("The answer's header is longer than 65536 bytes")}},
        {QStringLiteral("header lines"),
         {Outcome::failed, QStringLiteral("The answer's header is longer than 65536 bytes")}},
        {QStringLiteral("one header line"),
         {Outcome::failed, QStringLiteral("The answer's header is longer than 65536 bytes")}},
        {QStringLiteral("chunk-size line"),
         {Outcome::failed, QStringLiteral("A chunk-size line is longer than 1024 bytes")}},
        {QStringLiteral("interim answers"),
         {Outcome::failed, QStringLiteral("More than 8 interim answers came before the answer")}},
    };
    QList<test::EndlessAnswerServer::Endless> forms = test::EndlessAnswerServer::forms();
    forms.append({"status line, a byte at a time", "HTTP/1.1 200 ", "O", 20});
    forms.append({"header lines, one at a time", "HTTP/1.1 200 OK\r\n", "X-Filler: a\r\n", 20});
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const bool slow = form.intervalMs > 0;
        const Expected want = slow ? Expected{Outcome::timedOut, QStringLiteral("The request timed out.")}
                                   : expected.value(QString::fromLatin1(form.name));
        std::optional<test::EndlessAnswerServer> server;
        BoundedHttpExchange::Result result;
        const auto exchange = [&](std::chrono::milliseconds deadline) {
            server.reset();
            server.emplace(form, tls_);
            result = exchangeWith(feedRequest(server->url(), tls_), {1024 * 1024, deadline});
            return server->requests() > 0;
        };
        if (slow) {
            // Slow enough to stay within every limit: the deadline ends it, once the request is sent.
            ASSERT_NE(test::deadlinePastTheRequest(exchange, std::chrono::milliseconds(400)).count(), 0)
                << "no try reached the server";
        } else {
            // The limits end a fast answer long before this deadline.
            exchange(test::generousDeadline);
        }
        EXPECT_EQ(result.outcome, want.outcome);
        EXPECT_EQ(result.errorString, want.error);
        // A head past its limits is a broken answer, not a failed connection.
        EXPECT_EQ(result.failure, want.outcome == Outcome::failed
                                      ? BoundedHttpExchange::Result::Failure::brokenAnswer
                                      : BoundedHttpExchange::Result::Failure::none);
        EXPECT_TRUE(result.body.isEmpty());
        EXPECT_EQ(server->requests(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->closedConnections() == 1; }, 30000));

        // The next exchange reaches the server and is answered.
        server->answerWith("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        const auto next =
            exchangeWith(feedRequest(server->url(), tls_), {1024 * 1024, test::generousDeadline});
        EXPECT_EQ(next.outcome, Outcome::answered) << next.errorString.toStdString();
        EXPECT_EQ(next.statusCode, 200);
        EXPECT_EQ(next.body, "ok");
        EXPECT_EQ(server->requests(), 2);
    }
}

TEST_P(BoundedHttpExchangeOver, ABodyWithoutALengthEndsWithTheServersClose) {
    test::EndlessAnswerServer server({"body without a length", "HTTP/1.1 200 OK\r\n\r\n", "x"}, tls_);
    server.answerWith("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"whole\": true}");
    const auto result = exchangeWith(feedRequest(server.url(), tls_), {});
    EXPECT_EQ(result.outcome, Outcome::answered) << result.errorString.toStdString();
    EXPECT_EQ(result.statusCode, 200);
    EXPECT_EQ(result.body, "{\"whole\": true}");
}

INSTANTIATE_TEST_SUITE_P(Connections, BoundedHttpExchangeOver, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Tls" : "Plain";
                         });

TEST(BoundedHttpExchange, AServerWhoseCertificateIsNotTrustedIsSentNothing) {
    ASSERT_FALSE(loopbackIdentity().certificate.isNull()) << "openssl made no certificate";
    test::EndlessAnswerServer server({"body without a length", "HTTP/1.1 200 OK\r\n\r\n", "x"},
                                     loopbackIdentity());
    server.answerWith("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    const auto untrusted = exchangeWith(feedRequest(server.url()), {});
    EXPECT_EQ(untrusted.outcome, Outcome::failed);
    EXPECT_FALSE(untrusted.errorString.isEmpty());
    // The connection itself failed, in its TLS handshake.
    EXPECT_EQ(untrusted.failure, BoundedHttpExchange::Result::Failure::socket);
    EXPECT_EQ(untrusted.socketError, QAbstractSocket::SslHandshakeFailedError);
    EXPECT_TRUE(untrusted.body.isEmpty());
    EXPECT_EQ(server.requests(), 0);

    // The same server, its certificate trusted, gets the request.
    const auto trusted = exchangeWith(feedRequest(server.url(), loopbackIdentity()), {});
    EXPECT_EQ(trusted.outcome, Outcome::answered) << trusted.errorString.toStdString();
    EXPECT_EQ(trusted.body, "ok");
    EXPECT_EQ(server.requests(), 1);
}

TEST(BoundedHttpExchange, AnAbortedExchangeClosesItsConnectionAtOnce) {
    test::EndlessAnswerServer server({"header lines", "HTTP/1.1 200 OK\r\n", "X-Filler: a\r\n", 20});
    std::optional<BoundedHttpExchange::Result> result;
    auto* exchange =
        BoundedHttpExchange::start(QNetworkRequest(QUrl(server.url())), "GET", {}, {},
                                   [&](BoundedHttpExchange::Result r) { result = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests() == 1; }, 30000));
    exchange->abort();
    ASSERT_TRUE(result.has_value()); // the completion runs once, from the abort
    EXPECT_EQ(result->outcome, Outcome::aborted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedConnections() == 1; }, 30000));
}

// An exchange still open when the application ends is not left behind: it
// belongs to the application (the sanitized run reports one that is not).
TEST(BoundedHttpExchange, AnExchangeStillOpenBelongsToTheApplication) {
    test::EndlessAnswerServer server({"header lines", "HTTP/1.1 200 OK\r\n", "X-Filler: a\r\n", 1000});
    auto* exchange = BoundedHttpExchange::start(QNetworkRequest(QUrl(server.url())), "GET", {}, {},
                                                [](const BoundedHttpExchange::Result&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests() == 1; }, 30000));
    EXPECT_EQ(exchange->parent(), QCoreApplication::instance());
}

// A body without a length is whole when the server closes the connection;
// when the connection is reset instead, whatever had arrived is no answer.
TEST(BoundedHttpExchange, ABodyWithoutALengthCutByAResetIsAFailure) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        test::LoopbackHttpService service([reset](const test::LoopbackHttpService::Request&) {
            test::LoopbackHttpService::Reply reply{200, "{\"items\": [1, 2"};
            reply.declareLength = false;
            reply.resetAfterBody = reset;
            return std::optional(reply);
        });
        const auto result = exchangeWith(QNetworkRequest(QUrl(service.baseURL() + "/feed.json")), {});
        ASSERT_EQ(service.requests().size(), 1);
        if (reset) {
            EXPECT_EQ(result.outcome, Outcome::failed);
            EXPECT_TRUE(result.errorString.startsWith(QStringLiteral("The connection broke off after")))
                << result.errorString.toStdString();
            EXPECT_TRUE(result.body.isEmpty());
        } else {
            EXPECT_EQ(result.outcome, Outcome::answered) << result.errorString.toStdString();
            EXPECT_EQ(result.body, "{\"items\": [1, 2");
        }
    }
}
