/*
 * Writes an HTTP/1.1 request by hand onto a TCP or TLS socket of its own, feeds the reply to an
 * HttpAnswerReader and turns the reader's final state into a Result. start creates the Exchange,
 * and begin arms the deadline and connects; from then on socket signals drive readAnswer and
 * connectionEnded. Timeout, abort, connection failure and a finished reader all meet in finish,
 * where ended_ lets just the first of them report. finish also releases the socket, the second
 * descriptor and the reader, so nothing may use them after it.
 */
#include "platform/BoundedHttpExchange.h"

#include "platform/HttpAnswerReader.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#ifndef QT_NO_SSL
#include <QSslConfiguration>
#include <QSslSocket>
#endif

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mosaro::BoundedHttpExchange {

namespace {

// What the socket holds unread at most, and what one read takes.
constexpr qint64 socketBufferBytes = 64 * 1024;
constexpr qint64 readPieceBytes = 16 * 1024;

QByteArray requestText(const QUrl& url, const QNetworkRequest& request, const QByteArray& verb,
                       const QByteArray& body) {
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty()) {
        target = "/";
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl hands out an IPv6 host without brackets, so "::1" becomes "[::1]" and its colons cannot
    // be mistaken for the one before a port.
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    const int defaultPort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    if (url.port(defaultPort) != defaultPort) {
        host += ':' + QByteArray::number(url.port());
    }
    QByteArray text = verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        const QByteArray value = request.rawHeader(name);
        // The named headers are left to this function, since a second copy could contradict the
        // framing written below. A line break in a name or value would start another header line,
        // so such a header is dropped whole.
        if (lower == "host" || lower == "connection" || lower == "content-length" ||
            lower == "transfer-encoding" || lower == "accept-encoding" || name.contains('\n') ||
            name.contains('\r') || value.contains('\n') || value.contains('\r')) {
            continue;
        }
        text += name + ": " + value + "\r\n";
    }
    // A POST or PATCH without a body still announces a length of 0, so the server does not have to
    // guess whether one follows; a GET without a body announces nothing.
    if (!body.isEmpty() || verb != "GET") {
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    // One exchange per connection, and the body as it is.
    text += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
    return text + body;
}

} // namespace

Exchange::Exchange(const Limits& limits, std::function<void(Result)> completion)
    : limits_(limits), completion_(std::move(completion)),
      reader_(std::make_unique<HttpAnswerReader>(
          HttpAnswerReader::Limits{limits.maxBodyBytes, limits.maxHeadBytes, limits.maxInterimAnswers})) {}

Exchange::~Exchange() {
    // finish sets the descriptor to -1, so one is left here only when the exchange is destroyed
    // before it ended, for example together with the application.
    if (connectionView_ >= 0) {
        ::close(connectionView_);
    }
}

void Exchange::begin(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body) {
    url_ = request.url();
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        finish({Result::Outcome::timedOut, 0, {}, {}, QStringLiteral("The request timed out.")});
    });
    // Started before the connection is opened, so name lookup, connecting and the TLS handshake
    // use up the same time as the answer.
    deadline_->start(limits_.deadline);

    const QString scheme = url_.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    if ((!secure && scheme != QLatin1String("http")) || url_.host().isEmpty()) {
        // Reported from the event loop rather than from here, so that the completion does not run
        // before start has returned the exchange to its caller.
        QTimer::singleShot(0, this, [this] {
            finish({Result::Outcome::failed,
                    0,
                    {},
                    {},
                    QStringLiteral("Protocol \"%1\" is unknown").arg(url_.scheme()),
                    Result::Failure::unsupportedScheme});
        });
        return;
    }
    requestBytes_ = requestText(url_, request, verb, body);
    const quint16 port = quint16(url_.port(secure ? 443 : 80));
    const auto send = [this] { socket_->write(requestBytes_); };
    // Plain or TLS, the connection is read and watched the same way.
    const auto watch = [this](QAbstractSocket* socket) {
        // With a limit set, Qt stops taking bytes from the system once 64 KiB lie unread, so a
        // fast server is held back by TCP instead of filling memory.
        socket->setReadBufferSize(socketBufferBytes);
        // The descriptor exists only once the connection stands, hence the copy is made in this
        // signal. The close-on-exec form keeps it out of programs started meanwhile.
        connect(socket, &QAbstractSocket::connected, this,
                [this] { connectionView_ = ::fcntl(int(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0); });
        connect(socket, &QAbstractSocket::readyRead, this, &Exchange::readAnswer);
        // One end of the connection can raise both this signal and errorOccurred; connectionEnded
        // returns at once on the second because ended_ is set by then.
        connect(socket, &QAbstractSocket::disconnected, this, &Exchange::connectionEnded);
        connect(socket, &QAbstractSocket::errorOccurred, this, &Exchange::connectionEnded);
    };
    if (secure) {
#ifndef QT_NO_SSL
        auto* socket = new QSslSocket(this);
        socket_ = socket;
        socket->setSslConfiguration(request.sslConfiguration());
        // The request waits for encrypted, not connected: at connected the handshake has not been
        // done yet.
        connect(socket, &QSslSocket::encrypted, this, send);
        watch(socket);
        socket->connectToHostEncrypted(url_.host(), port);
#else
        QTimer::singleShot(0, this, [this] {
            finish({Result::Outcome::failed,
                    0,
                    {},
                    {},
                    QStringLiteral("TLS is not available"),
                    Result::Failure::tlsUnavailable});
        });
#endif
        return;
    }
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, send);
    watch(socket_);
    socket_->connectToHost(url_.host(), port);
}

void Exchange::abort() {
    // The completion runs inside this call, before abort returns to its caller.
    finish({Result::Outcome::aborted, 0, {}, {}, QStringLiteral("Operation canceled")});
}

void Exchange::readAnswer() {
    // A piece at a time, and not a byte past the end of the answer.
    while (!ended_ && socket_->bytesAvailable() > 0) {
        const QByteArray piece = socket_->read(readPieceBytes);
        if (piece.isEmpty()) {
            return;
        }
        reader_->feed(piece);
        // Any state but reading is final. finishFromReader then ends in finish, which destroys
        // reader_, so the loop has to test ended_ before it feeds another piece.
        if (reader_->state() != HttpAnswerReader::State::reading) {
            finishFromReader();
        }
    }
}

void Exchange::connectionEnded() {
    if (ended_) {
        return;
    }
    readAnswer(); // what arrived before the end
    if (ended_) {
        return;
    }
    // The server's close ends a body that runs to the end of the connection;
    // any other end of it is a failure.
    const QAbstractSocket::SocketError error = socket_->error();
    // UnknownSocketError is also what a socket reports when no error was set, so a plain
    // disconnect goes on to the reader just as the server's close does.
    if (error != QAbstractSocket::RemoteHostClosedError && error != QAbstractSocket::UnknownSocketError) {
        finish({Result::Outcome::failed, 0, {}, {}, socket_->errorString(), Result::Failure::socket, error});
        return;
    }
    // Only the reader knows whether the bytes so far make a whole answer. The kind of end matters
    // for a body with neither length nor chunks, where a clean close is the sole sign that it is
    // complete. This has to come before finish closes the second descriptor.
    reader_->endOfInput(connectionWasReset() ? HttpAnswerReader::End::broken : HttpAnswerReader::End::clean);
    finishFromReader();
}

bool Exchange::connectionWasReset() const {
    // Qt reports a reset as the server's close. The connection itself, kept
    // open by the second descriptor, tells them apart: after the server's
    // close it waits for this side's, after a reset it is closed already.
    tcp_info info{};
    socklen_t size = sizeof info;
    // Without the descriptor, or when the query fails, the end counts as a reset, so a doubtful
    // body is reported as a failure and not as complete.
    return connectionView_ < 0 || ::getsockopt(connectionView_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
           info.tcpi_state == TCP_CLOSE;
}

// Maps the reader's state to an outcome. Everything needed from the reader is copied or taken into
// result first, because finish destroys it.
void Exchange::finishFromReader() {
    using State = HttpAnswerReader::State;
    Result result;
    switch (reader_->state()) {
    case State::reading:
        return;
    case State::tooLarge:
        result.outcome = Result::Outcome::tooLarge;
        break;
    case State::notHttp:
        result.outcome = Result::Outcome::noStatus;
        result.errorString = reader_->error();
        break;
    case State::malformed:
    case State::cutShort:
        result.outcome = Result::Outcome::failed;
        result.errorString = reader_->error();
        result.failure =
            reader_->state() == State::cutShort ? Result::Failure::cutShort : Result::Failure::brokenAnswer;
        break;
    case State::complete: {
        result.statusCode = reader_->statusCode();
        result.body = reader_->takeBody();
        const QByteArray location = reader_->header("location");
        // A 3xx without a Location header, such as a usual 304, counts as answered.
        const bool redirect = result.statusCode >= 300 && result.statusCode <= 399 && !location.isEmpty();
        result.outcome = redirect ? Result::Outcome::redirected : Result::Outcome::answered;
        if (redirect) {
            result.location = url_.resolved(QUrl::fromEncoded(location));
        }
        break;
    }
    }
    finish(std::move(result));
}

void Exchange::finish(Result result) {
    if (ended_) {
        return;
    }
    // Set before anything is torn down, so that a further call from whatever follows, the
    // completion included, returns at the top.
    ended_ = true;
    deadline_->stop();
    if (socket_) {
        // The connection ends with the exchange: nothing more is read or kept.
        socket_->disconnect(this);
        socket_->abort();
    }
    if (connectionView_ >= 0) {
        ::close(connectionView_);
        connectionView_ = -1;
    }
    reader_.reset();
    // finish usually runs inside a signal of the socket or timer, both children of this object;
    // deleting at once would destroy them while they are still emitting.
    deleteLater();
    if (completion_) {
        // Moved to a local and called last: the connection is closed by then, and whatever the
        // function captured is released when this block ends.
        const auto completion = std::move(completion_);
        completion(std::move(result));
    }
}

Exchange* start(QNetworkRequest request, const QByteArray& verb, const QByteArray& body, const Limits& limits,
                std::function<void(Result)> completion) {
    auto* exchange = new Exchange(limits, std::move(completion));
    // An exchange nobody waits for (an outcome report) may still be open when
    // the application ends; it goes with the application, connection and all.
    QCoreApplication* app = QCoreApplication::instance();
    // A QObject and its parent must live in the same thread. Elsewhere the exchange has no parent
    // and relies on its deleteLater, which needs that thread's event loop to run.
    if (app && app->thread() == QThread::currentThread()) {
        exchange->setParent(app);
    }
    exchange->begin(request, verb, body);
    return exchange;
}

} // namespace mosaro::BoundedHttpExchange
