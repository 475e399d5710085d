/*
 * Passes one short text exchange over a per-user local socket, with the asking and the answering
 * side in one class. The asking side connects, sends the request line and parses a process id from
 * the reply; the answering side gathers bytes per client until they can be judged, replies and
 * then emits the signal. Both check the peer's user id and share the path computed in the
 * constructor; an empty path makes locking, asking and listening fail at once. Since listen()
 * removes a socket file it cannot bind to, lock() and a check for a running instance belong before
 * it.
 */
#include "platform/InstanceChannel.h"

#include "platform/Dispatch.h"
#include "settings/MosaroLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mosaro {
namespace {

constexpr int maxRequestBytes = InstanceChannel::maxRequestBytes;
constexpr Seconds idleClientTimeout = 5.0;

QByteArray requestLine() {
    return QByteArray(InstanceChannel::showRequest) + '\n';
}

// A folder that only this user can enter, made when missing.
bool isPrivateFolder(const QString& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link at the path fails S_ISDIR even when it
    // points to a private folder.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    // 077 masks the group and other bits: 0700 passes, while 0750 leaves 050 and is turned down.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString privateFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) {
        return runtime;
    }
    const QString own = QDir::tempPath() + QStringLiteral("/mosaro-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    // mkdir also fails when the folder is already there, so its result is ignored and this check
    // decides for new and old folders alike.
    return isPrivateFolder(own) ? own : QString();
}

// Whether the other end of a connected local socket runs as this user.
bool peerIsSameUser(const QLocalSocket& socket) {
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0) {
        return false;
    }
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    // The kernel recorded these credentials itself, so they do not depend on anything the peer
    // sends.
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

} // namespace

// Members are initialised in the order the header declares them: path_ is computed from
// bundleIdentifier_, which must stay declared before it.
InstanceChannel::InstanceChannel(QString bundleIdentifier, QObject* parent)
    : QObject(parent), bundleIdentifier_(std::move(bundleIdentifier)), path_(socketPath(bundleIdentifier_)) {}

InstanceChannel::~InstanceChannel() {
    unlock();
}

QString InstanceChannel::socketPath(const QString& bundleIdentifier) {
    const QString folder = privateFolder();
    if (folder.isEmpty() || bundleIdentifier.isEmpty() || bundleIdentifier.contains(QLatin1Char('/'))) {
        return {};
    }
    return folder + QLatin1Char('/') + bundleIdentifier + QStringLiteral(".instance");
}

bool InstanceChannel::lock(int timeoutMs) {
    if (path_.isEmpty()) {
        return false;
    }
    if (!lock_) {
        lock_ = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    }
    return lock_->tryLock(timeoutMs);
}

void InstanceChannel::unlock() {
    if (lock_) {
        lock_->unlock();
    }
}

bool InstanceChannel::isAnswering(int timeoutMs) const {
    if (path_.isEmpty() || !QFileInfo::exists(path_)) {
        return false;
    }
    QLocalSocket socket;
    // A file left behind passes the existence check but refuses the connection, so only connecting
    // tells whether someone listens.
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    const bool sameUser = peerIsSameUser(socket);
    socket.abort();
    return sameUser;
}

std::optional<qint64> InstanceChannel::requestShow(int timeoutMs) {
    if (path_.isEmpty() || !QFileInfo::exists(path_)) {
        return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs)) {
        return std::nullopt; // a socket left behind by a dead instance
    }
    if (!peerIsSameUser(socket)) {
        qCWarning(MosaroLogger::general(), "The instance socket belongs to another user; ignoring it");
        return std::nullopt;
    }
    socket.write(requestLine());
    socket.waitForBytesWritten(timeoutMs);
    QByteArray answer;
    // The answer may come in pieces. The loop ends at a newline, at the size limit, or when a wait
    // fails; each wait gets the full timeoutMs, so the total can be longer.
    while (!answer.contains('\n') && answer.size() < maxRequestBytes && socket.waitForReadyRead(timeoutMs)) {
        answer += socket.read(maxRequestBytes - answer.size());
    }
    socket.disconnectFromServer();
    return readAnswer(answer);
}

qint64 InstanceChannel::readAnswer(const QByteArray& answer) {
    // Without a newline the index is -1 and left() gives an empty line, so an answer cut off at
    // "OK 12" yields -1 and not a wrong process id.
    const QByteArray line = answer.left(answer.indexOf('\n')).trimmed();
    if (!line.startsWith("OK ")) {
        return -1;
    }
    bool ok = false;
    const qint64 pid = line.mid(3).toLongLong(&ok);
    return ok && pid > 0 ? pid : -1;
}

InstanceChannel::Request InstanceChannel::judgeRequest(const QByteArray& received) {
    // 64 bytes without a newline may still grow; a 65th settles it as refused. Bytes after the
    // newline also spoil the exact match below.
    if (!received.contains('\n') && received.size() <= maxRequestBytes) {
        return Request::incomplete;
    }
    return received == requestLine() ? Request::show : Request::refused;
}

bool InstanceChannel::listen() {
    if (path_.isEmpty()) {
        return false;
    }
    if (server_ && server_->isListening()) {
        return true;
    }
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_)) {
        // Nobody answered on it (the caller asked first): a dead instance's.
        QLocalServer::removeServer(path_);
        if (!server_->listen(path_)) {
            qCWarning(MosaroLogger::general(), "Cannot listen for other instances: %s",
                      qUtf8Printable(server_->errorString()));
            return false;
        }
    }
    // Connections that arrive before this line stay pending, and the signal comes from the event
    // loop, so none is missed.
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    return true;
}

bool InstanceChannel::isListening() const {
    return server_ && server_->isListening();
}

void InstanceChannel::stopListening() {
    if (server_) {
        server_->close();
    }
}

void InstanceChannel::accept() {
    // One signal can stand for several waiting clients, hence the loop until the queue is empty.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void InstanceChannel::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    // The lambda shares ownership of the buffer, which keeps it alive between reads. Reading stops
    // at 65 bytes, just enough for judgeRequest() to see that the limit is exceeded.
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->read(maxRequestBytes + 1 - buffer->size());
        const Request request = judgeRequest(*buffer);
        if (request == Request::incomplete) {
            return; // more to come
        }
        // Cuts only the connections to the channel, so no second judgement follows; the one from
        // disconnected to deleteLater has the socket as receiver and still frees it.
        socket->disconnect(this);
        if (request != Request::show) {
            socket->abort();
            return;
        }
        socket->write(QByteArrayLiteral("OK ") + QByteArray::number(QCoreApplication::applicationPid()) +
                      '\n');
        socket->flush();
        socket->disconnectFromServer();
        // Comes last so that slow slots do not hold back the answer while the other side's timeout
        // runs.
        emit showRequested();
    });
    // A client that sends nothing is dropped after a while.
    QPointer<QLocalSocket> guard(socket);
    MainQueue::asyncAfter(idleClientTimeout, [guard] {
        // The time counts from serve() and is not extended by incoming bytes. The guard is null
        // once the socket has been deleted.
        if (guard && guard->state() == QLocalSocket::ConnectedState) {
            guard->abort();
        }
    });
}

} // namespace mosaro
