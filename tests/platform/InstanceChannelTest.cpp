// The channel between two launches: only the exact show request of this
// user's process is taken; a dead instance's socket is replaced.

#include "platform/InstanceChannel.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace mosaro;

namespace {

// Gives every test its own runtime folder, so sockets and locks never meet those of a running
// instance. Client calls block, so a test that needs an answer runs them through whileServing,
// which keeps this thread's event loop turning for the server.
class InstanceChannelTest : public ::testing::Test {
protected:
    // The old value is read in the initializer list, before the body overwrites the variable. The
    // folder is closed to others first, since a folder open to others is not used for the socket.
    InstanceChannelTest() : oldRuntime_(qgetenv("XDG_RUNTIME_DIR")) {
        ::chmod(QFile::encodeName(runtime_.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }
    ~InstanceChannelTest() override {
        // A null value means the variable was unset, while an empty one was set to nothing.
        // Testing for empty here would mix up the two.
        if (oldRuntime_.isNull()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", oldRuntime_);
        }
    }

    // Runs work on another thread while this one serves the channel.
    template <typename Work> void whileServing(Work work) {
        // Written by the client thread and read by the wait below, hence atomic.
        std::atomic<bool> done{false};
        std::thread client([&] {
            work();
            done = true;
        });
        // The wait runs the event loop, which is where the server accepts and answers. Joining
        // straight away would block that loop and leave the client to time out. It is an EXPECT,
        // not an ASSERT, so that the join is reached even after a timeout.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
        client.join();
    }

    // Sends raw bytes; what came back before the server closed.
    QByteArray sendRaw(const QByteArray& bytes) {
        QByteArray answer;
        whileServing([&] {
            QLocalSocket socket;
            socket.connectToServer(InstanceChannel::socketPath(id));
            if (!socket.waitForConnected(5000)) {
                // Not empty on purpose: an empty answer means a dropped request to the caller, and
                // a failed connection must not pass for one.
                answer = "not connected";
                return;
            }
            socket.write(bytes);
            socket.waitForBytesWritten(5000);
            // Ends when the server closes or after five seconds without data.
            while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(5000)) {
                answer += socket.readAll();
            }
            // Bytes that arrived together with the close are still in the buffer once the loop has
            // ended.
            answer += socket.readAll();
        });
        return answer;
    }

    QTemporaryDir runtime_;
    QByteArray oldRuntime_;
    const QString id = QStringLiteral("com.example.channel.test");
};

TEST_F(InstanceChannelTest, TheSocketLivesInTheUsersPrivateFolderAndOnlyTheUserMayUseIt) {
    EXPECT_EQ(InstanceChannel::socketPath(id), runtime_.path() + "/com.example.channel.test.instance");
    // An identifier that would lead out of the folder gives no path at all.
    EXPECT_TRUE(InstanceChannel::socketPath(QStringLiteral("../evil")).isEmpty());
    InstanceChannel server(id);
    ASSERT_TRUE(server.listen());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(InstanceChannel::socketPath(id)).constData(), &info), 0);
    // The mask keeps the six bits of group and others: 0700 leaves 0, while 0755 would leave 055
    // and fail.
    EXPECT_EQ(info.st_mode & 077, 0u) << "no access for group or others";
}

TEST_F(InstanceChannelTest, AFolderOpenToOthersIsNotUsed) {
    ::chmod(QFile::encodeName(runtime_.path()).constData(), 0755);
    // Only the refusal is checked, not which path is used in its place.
    EXPECT_FALSE(InstanceChannel::socketPath(id).startsWith(runtime_.path()));
}

TEST_F(InstanceChannelTest, NoInstanceMeansNoAnswer) {
    InstanceChannel client(id);
    EXPECT_FALSE(client.isAnswering(1000));
    EXPECT_FALSE(client.requestShow(1000));
}

TEST_F(InstanceChannelTest, TheShowRequestReachesTheRunningInstanceWhichAnswersWithItsProcessId) {
    InstanceChannel server(id);
    ASSERT_TRUE(server.listen());
    QSignalSpy shows(&server, &InstanceChannel::showRequested);
    std::optional<qint64> answered;
    bool answering = false;
    whileServing([&] {
        InstanceChannel client(id);
        // The probe goes first, so the single signal counted below can only be matched by the show
        // request if probing emits none.
        answering = client.isAnswering(5000);
        answered = client.requestShow(5000);
    });
    EXPECT_TRUE(answering);
    // Client and server share this process, so the id sent back is our own.
    EXPECT_EQ(answered, QCoreApplication::applicationPid());
    EXPECT_EQ(shows.count(), 1) << "the probe is no request";
}

TEST_F(InstanceChannelTest, AnythingButTheExactRequestIsDroppedUnanswered) {
    InstanceChannel server(id);
    ASSERT_TRUE(server.listen());
    QSignalSpy shows(&server, &InstanceChannel::showRequested);
    // Each entry misses the request in one way: a longer word, another case, another word, a
    // leading space, the request twice, and a long run without a line end.
    const QByteArray wrong[] = {
        "com.mosaro.showWindowX\n",
        "com.mosaro.showwindow\n",
        "hello\n",
        " com.mosaro.showWindow\n",
        "com.mosaro.showWindow\ncom.mosaro.showWindow\n",
        QByteArray(200, 'x'),
    };
    for (const QByteArray& bytes : wrong) {
        EXPECT_EQ(sendRaw(bytes), QByteArray()) << bytes.left(40).toStdString();
    }
    EXPECT_EQ(shows.count(), 0);
    // The same server still takes the right request after all the wrong ones, so dropping a client
    // does not stop it from listening.
    EXPECT_TRUE(sendRaw("com.mosaro.showWindow\n").startsWith("OK "));
    EXPECT_EQ(shows.count(), 1);
}

TEST_F(InstanceChannelTest, ADeadInstancesSocketIsReplaced) {
    const QString path = InstanceChannel::socketPath(id);
    // A plain file stands in for the leftover socket: the name is taken, but nobody accepts
    // connections there. Listening has to clear it away first.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    InstanceChannel client(id);
    EXPECT_FALSE(client.isAnswering(1000));
    InstanceChannel server(id);
    EXPECT_TRUE(server.listen());
    bool answering = false;
    whileServing([&] { answering = InstanceChannel(id).isAnswering(5000); });
    EXPECT_TRUE(answering);
}

TEST_F(InstanceChannelTest, TheLockKeepsASecondLaunchWaiting) {
    InstanceChannel first(id);
    InstanceChannel second(id);
    ASSERT_TRUE(first.lock());
    // Both channels live in one process, so the lock must shut out another object and not merely
    // another process.
    EXPECT_FALSE(second.lock(0));
    first.unlock();
    EXPECT_TRUE(second.lock(0));
    second.unlock();
}

} // namespace
