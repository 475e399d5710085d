#pragma once

// A loopback server inside the test's event loop whose answer never ends:
// after each request it sends a beginning and then repeats a piece for as
// long as the connection stays open, as fast as the client takes it (or one
// piece per interval). It counts the connections the client closed. Once
// answerWith is called, later requests get that whole answer instead, and
// the connection is closed after it. Given a certificate and key, it speaks
// TLS (https).

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

namespace mosaro::test {

class EndlessAnswerServer {
public:
    struct Endless {
        const char* name;
        QByteArray beginning;
        QByteArray piece;   // repeated without end
        int intervalMs = 0; // above 0: one piece per interval, else as fast as taken
    };

    // The endless answers a service might give: a body, each part of the head,
    // a chunk-size line and interim answers that never end.
    static QList<Endless> forms() {
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        return {
            {"body without a length", ok + "\r\n", QByteArray(4096, ' ')},
            {"chunked body", ok + "Transfer-Encoding: chunked\r\n\r\n",
             "1000\r\n" + QByteArray(4096, ' ') + "\r\n"},
            {"status line", "HTTP/1.1 200 ", QByteArray(4096, 'O')},
            {"header lines", ok, "X-Filler: " + QByteArray(100, 'a') + "\r\n"},
            {"one header line", ok + "X-Filler: ", QByteArray(4096, 'a')},
            {"chunk-size line", ok + "Transfer-Encoding: chunked\r\n\r\n1", QByteArray(4096, '0')},
            {"interim answers", {}, "HTTP/1.1 100 Continue\r\n\r\n"},
        };
    }

    struct Tls {
        QSslCertificate certificate = QSslCertificate();
        QSslKey key = QSslKey();
    };

    // A new self-signed certificate for 127.0.0.1 and its key, made with the
    // openssl tool; empty when it cannot be made.
    static Tls loopbackIdentity() {
        QTemporaryDir dir;
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::ForwardedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-nodes"),
                       QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
                       QStringLiteral("-out"), dir.filePath(QStringLiteral("certificate.pem"))});
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            return {};
        }
        QFile certificate(dir.filePath(QStringLiteral("certificate.pem")));
        QFile key(dir.filePath(QStringLiteral("key.pem")));
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            return {};
        }
        return {QSslCertificate(certificate.readAll()), QSslKey(key.readAll(), QSsl::Ec)};
    }

    explicit EndlessAnswerServer(Endless endless, std::optional<Tls> tls = std::nullopt)
        : endless_(std::move(endless)), server_(makeServer(tls)), secure_(tls.has_value()) {
        server_->listen(QHostAddress::LocalHost);
        // A TLS connection is pending once its handshake is done.
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                socket->setParent(server_.get());
                auto closed = std::make_shared<bool>(false);
                const auto markClosed = [this, closed] {
                    if (!*closed) {
                        *closed = true;
                        ++closedConnections_;
                    }
                };
                QObject::connect(socket, &QTcpSocket::disconnected, socket, markClosed);
                QObject::connect(socket, &QTcpSocket::errorOccurred, socket, markClosed);
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received, closed] {
                    received->append(socket->readAll());
                    if (!received->contains("\r\n\r\n")) {
                        return;
                    }
                    received->clear();
                    ++requests_;
                    if (whole_) {
                        socket->write(*whole_);
                        socket->disconnectFromHost();
                        return;
                    }
                    sendWithoutEnd(socket, closed);
                });
            }
        });
    }

    QString url() const {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(secure_ ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(server_->serverPort());
    }
    int requests() const { return requests_; }
    // Connections of this server that the client has closed.
    int closedConnections() const { return closedConnections_; }
    // Later requests get answer, whole.
    void answerWith(QByteArray answer) { whole_ = std::move(answer); }

private:
    static std::unique_ptr<QTcpServer> makeServer(const std::optional<Tls>& tls) {
        if (!tls) {
            return std::make_unique<QTcpServer>();
        }
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(tls->certificate);
        configuration.setPrivateKey(tls->key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        return server;
    }

    void sendWithoutEnd(QTcpSocket* socket, const std::shared_ptr<bool>& closed) {
        socket->write(endless_.beginning);
        if (endless_.intervalMs > 0) {
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, closed] {
                if (!*closed) {
                    socket->write(endless_.piece);
                }
            });
            timer->start(endless_.intervalMs);
            return;
        }
        // Keeps a little in flight, more each time some of it has gone out. Over
        // TLS what waits is mostly already encrypted.
        auto* secure = qobject_cast<QSslSocket*>(socket);
        const auto waiting = [socket, secure] {
            return socket->bytesToWrite() + (secure ? secure->encryptedBytesToWrite() : 0);
        };
        const auto topUp = [this, socket, closed, waiting] {
            while (!*closed && socket->state() == QAbstractSocket::ConnectedState && waiting() < 256 * 1024) {
                socket->write(endless_.piece);
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        if (secure) {
            QObject::connect(secure, &QSslSocket::encryptedBytesWritten, socket, topUp);
        }
        topUp();
    }

    Endless endless_;
    std::unique_ptr<QTcpServer> server_;
    bool secure_ = false;
    std::optional<QByteArray> whole_;
    int requests_ = 0;
    int closedConnections_ = 0;
};

} // namespace mosaro::test
