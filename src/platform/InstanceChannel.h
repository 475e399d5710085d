#pragma once

// The channel between two launches of the program by the same user: a local
// socket named after the bundle identifier in a folder only the user can
// enter. The running instance listens; a second launch asks it to show its
// window. Only the exact show request from a process of the same user is
// accepted; anything else is dropped unanswered.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace mosaro {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // The one request the channel carries.
    static constexpr const char* showRequest = "com.mosaro.showWindow";

    explicit InstanceChannel(QString bundleIdentifier, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The socket's path: "<bundle id>.instance" in $XDG_RUNTIME_DIR when that
    // is a private folder of this user, else in "<temp>/mosaro-<uid>".
    static QString socketPath(const QString& bundleIdentifier);

    // Holds the channel's lock while one launch decides whether it is the
    // first (so two launches at once cannot both win). False after timeoutMs.
    bool lock(int timeoutMs = 5000);
    void unlock();

    // Whether an instance listens on the socket (connects, sends nothing).
    bool isAnswering(int timeoutMs = 2000) const;

    // Asks a running instance to show itself. Its process id when it
    // answered; -1 when one holds the socket but gave no answer in time;
    // nothing when none runs.
    std::optional<qint64> requestShow(int timeoutMs = 2000);

    // The listening side's reading of what a client sent so far (at most
    // maxRequestBytes + 1 bytes are taken): more to come, the show request,
    // or anything else, which is dropped.
    static constexpr int maxRequestBytes = 64;
    enum class Request { incomplete, show, refused };
    static Request judgeRequest(const QByteArray& received);
    // The asking side's reading of the answer: the running instance's
    // process id, or -1 for anything but "OK <pid>".
    static qint64 readAnswer(const QByteArray& answer);

    // Starts answering requests (a stale socket of a dead instance is
    // replaced). False when the socket cannot be made.
    bool listen();
    bool isListening() const;
    // Stops answering and removes the socket: a launch from now on finds no
    // running instance here.
    void stopListening();

signals:
    void showRequested();

private:
    void accept();
    void serve(QLocalSocket* socket);

    QString bundleIdentifier_;
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace mosaro
