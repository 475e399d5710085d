#pragma once

// One HTTP exchange within limits, for the calls to the maker's services: no
// redirect is followed (a 3xx answer that names another address comes back
// as such), the status line and headers are read up to a size limit and a
// number of interim answers, the body up to its own limit, and the whole
// exchange has a deadline, however steadily the server trickles its bytes.
// Each exchange has its own connection, read from the socket here in pieces
// (an HttpAnswerReader), and closed the moment the exchange ends, however it
// ends: a server that goes on sending is read no further and holds nothing.
// Only an answer that arrived whole counts as answered: a connection that
// ends after the status, a body short of its announced length or of its
// last chunk, or a body without either whose connection breaks off (a reset
// rather than the server's close), is a failure. The outcome comes back once, on the caller's
// thread.

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace mosaro {
class HttpAnswerReader;
}

namespace mosaro::BoundedHttpExchange {

struct Limits {
    qint64 maxBodyBytes = 1024 * 1024;
    std::chrono::milliseconds deadline{10000};
    // Status lines, header lines and trailers together.
    qint64 maxHeadBytes = 64 * 1024;
    // 1xx answers before the answer.
    int maxInterimAnswers = 8;
};

struct Result {
    enum class Outcome {
        answered,   // a status and the whole body
        redirected, // a 3xx naming another address, not followed
        tooLarge,   // the body (or its announced length) passed the limit
        timedOut,   // the deadline passed first
        aborted,    // the caller aborted the exchange
        noStatus,   // the server answered something other than HTTP
        failed      // the connection failed, the answer broke a rule or a limit of its head, or
                    // came short (errorString says how)
    };
    // What failed, for Outcome::failed.
    enum class Failure {
        none,
        socket,            // the connection itself: socketError says how
        brokenAnswer,      // the answer broke a rule of HTTP or a limit of its head
        cutShort,          // the connection ended before the whole answer came
        unsupportedScheme, // neither http nor https
        tlsUnavailable     // https without TLS support in this build
    };
    Outcome outcome = Outcome::failed;
    int statusCode = 0;  // answered, redirected
    QByteArray body;     // answered, redirected
    QUrl location;       // redirected: where the server pointed
    QString errorString; // the network layer's own (English) text, for the log
    Failure failure = Failure::none;
    QAbstractSocket::SocketError socketError = QAbstractSocket::UnknownSocketError; // Failure::socket
};

// A running exchange. It deletes itself once its completion has run.
class Exchange : public QObject {
    Q_OBJECT
public:
    ~Exchange() override;
    // Ends the exchange as Outcome::aborted, unless it has ended.
    void abort();

private:
    friend Exchange* start(QNetworkRequest, const QByteArray&, const QByteArray&, const Limits&,
                           std::function<void(Result)>);
    Exchange(const Limits& limits, std::function<void(Result)> completion);
    void begin(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body);
    void readAnswer();
    void connectionEnded();
    bool connectionWasReset() const;
    void finish(Result result);
    void finishFromReader();

    QUrl url_;
    QByteArray requestBytes_;
    Limits limits_;
    std::function<void(Result)> completion_;
    std::unique_ptr<HttpAnswerReader> reader_;
    QAbstractSocket* socket_ = nullptr;
    // A second descriptor of the connection, to see how it ended.
    int connectionView_ = -1;
    QTimer* deadline_ = nullptr;
    bool ended_ = false;
};

// Sends body with verb ("GET", "POST", "PATCH") to request's address
// (http or https), with request's raw headers and TLS configuration.
Exchange* start(QNetworkRequest request, const QByteArray& verb, const QByteArray& body, const Limits& limits,
                std::function<void(Result)> completion);

} // namespace mosaro::BoundedHttpExchange
