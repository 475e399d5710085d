#pragma once

// A small HTTP server on 127.0.0.1 inside the test's own event loop. It keeps
// every request as it arrived (the request target undecoded) and answers it
// with what the handler returns; no answer holds the connection open. An
// answer may carry extra headers, leave out its length (the body then ends
// with the connection), trickle its body a byte at a time, or end with a
// reset of the connection instead of a close.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace mosaro::test {

class LoopbackHttpService {
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers = {};
        bool declareLength = true;
        int byteIntervalMs = 0;      // above 0: the body goes out one byte per interval
        bool resetAfterBody = false; // the connection is reset (SO_LINGER 0), not closed
    };
    using Handler = std::function<std::optional<Reply>(const Request&)>;

    explicit LoopbackHttpService(Handler handler = {}) : handler_(std::move(handler)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                ++openConnections_;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    --openConnections_;
                    socket->deleteLater();
                });
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (auto request = parse(*buffer)) {
                        buffer->clear();
                        requests_.append(*request);
                        if (auto reply =
                                handler_ ? handler_(*request) : std::optional<Reply>(Reply{404, {}})) {
                            answer(socket, *reply);
                        }
                    }
                });
            }
        });
    }

    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    quint16 port() const { return server_.serverPort(); }
    const QList<Request>& requests() const { return requests_; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    void clearRequests() { requests_.clear(); }
    // Connections the client has not closed yet.
    int openConnections() const { return openConnections_; }

    // An answer with a JSON body.
    static Reply json(int status, const QByteArray& body) { return {status, body}; }

private:
    static std::optional<Request> parse(const QByteArray& data) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) {
            return std::nullopt;
        }
        const QList<QByteArray> lines = data.left(end).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        Request request{start.value(0), start.value(1), {}, {}};
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (data.size() - end - 4 < length) {
            return std::nullopt;
        }
        request.body = data.mid(end + 4, length);
        return request;
    }

    static void answer(QTcpSocket* socket, const Reply& reply) {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        if (reply.status != 204) {
            text += "Content-Type: application/json\r\n";
            if (reply.declareLength) {
                text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            }
        }
        for (const auto& [name, value] : reply.headers) {
            text += name + ": " + value + "\r\n";
        }
        text += "Connection: close\r\n\r\n";
        const QByteArray body = reply.status != 204 ? reply.body : QByteArray();
        if (reply.byteIntervalMs <= 0) {
            socket->write(text + body);
            if (reply.resetAfterBody) {
                socket->flush();
                const linger reset{1, 0}; // closing now resets the connection
                ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                socket->abort();
                return;
            }
            socket->disconnectFromHost();
            return;
        }
        socket->write(text);
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(reply.byteIntervalMs);
    }

    QTcpServer server_;
    Handler handler_;
    QList<Request> requests_;
    int openConnections_ = 0;
};

} // namespace mosaro::test
