#pragma once

// Reads one HTTP/1.1 answer from a connection's bytes as they arrive, within
// limits: the status lines, header lines and trailers together may take
// maxHeadBytes, at most maxInterimAnswers interim (1xx) answers may come
// before the answer, a chunk-size line is short, and the body (after its
// transfer coding) may take maxBodyBytes. Whatever passes a limit ends the
// reading at once, so the memory held stays within the limits however long
// the server goes on sending. Only an answer whose end is known counts as
// complete: a body of an announced length, a chunked body with its last
// chunk, or a body that runs to a clean end of the connection (a connection
// that breaks off ends no answer).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

namespace mosaro {

class HttpAnswerReader {
public:
    struct Limits {
        qint64 maxBodyBytes = 1024 * 1024;
        qint64 maxHeadBytes = 64 * 1024;
        int maxInterimAnswers = 8;
    };
    static constexpr qsizetype maxChunkLineBytes = 1024;

    enum class State {
        reading,   // more bytes are needed
        complete,  // the whole answer is here
        notHttp,   // the bytes do not begin with an HTTP status line
        tooLarge,  // the body (or its announced length) passes maxBodyBytes
        malformed, // broken framing, or the head passed its limits (error says which)
        cutShort   // the connection ended before the answer did (error says where)
    };

    explicit HttpAnswerReader(Limits limits) : limits_(limits) {}

    // Takes the bytes that arrived; once the answer has ended (or failed) the
    // rest is left. Returns how many bytes were taken.
    qsizetype feed(QByteArrayView bytes);
    enum class End {
        clean, // the server closed the connection in order
        broken // the connection was reset or failed
    };
    // The connection ended; a body that runs to its clean end is complete now.
    void endOfInput(End end);

    State state() const { return state_; }
    const QString& error() const { return error_; }
    int statusCode() const { return statusCode_; }
    // The last value of a header of the final answer, trimmed; empty when absent.
    QByteArray header(QByteArrayView name) const;
    const QByteArray& body() const { return body_; }
    QByteArray takeBody() { return std::move(body_); }

private:
    enum class Phase {
        statusLine,
        headerLines,
        lengthBody,
        bodyToEnd,
        chunkLine,
        chunkData,
        chunkEnd,
        trailers
    };

    void handleLine(QByteArray line);
    void handleStatusLine(const QByteArray& line);
    void handleHeaderLine(const QByteArray& line);
    void endOfHead();
    void handleChunkLine(const QByteArray& line);
    bool appendBody(QByteArrayView bytes);
    void fail(State state, QString error = {});

    Limits limits_;
    State state_ = State::reading;
    Phase phase_ = Phase::statusLine;
    QString error_;
    QByteArray line_;
    qint64 headBytes_ = 0;
    int interimAnswers_ = 0;
    int statusCode_ = 0;
    QList<std::pair<QByteArray, QByteArray>> headers_; // names lower-cased
    qint64 remaining_ = 0;                             // of the body or the chunk
    qint64 announcedLength_ = 0;
    QByteArray body_;
};

} // namespace mosaro
