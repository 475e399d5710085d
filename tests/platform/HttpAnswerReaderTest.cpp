// Reading an HTTP answer from a connection's bytes: framing, the limits of
// head and body, and what counts as whole, however the bytes are split.

#include "platform/HttpAnswerReader.h"

#include <gtest/gtest.h>

#include <optional>

using namespace mosaro;
using State = HttpAnswerReader::State;

namespace {

// Small limits, so that the cases can show their edges.
const HttpAnswerReader::Limits limits{16, 128, 2};

// The results are copied out of the reader, which lives only as long as one readAll() call.
struct Read {
    State state;
    QString error;
    // Stays 0 until a status line has been read; after an interim answer it holds that answer's
    // code, such as 100.
    int status;
    QByteArray body;
    qsizetype taken;
};

using End = HttpAnswerReader::End;

// Feeds the bytes in pieces of the given size, as a socket might deliver them, then reports how
// the connection ended. An empty end means that it is still open, so an unfinished answer stays in
// State::reading.
Read readAll(const QByteArray& bytes, qsizetype piece, std::optional<End> end) {
    HttpAnswerReader reader(limits);
    qsizetype taken = 0;
    // Stops as soon as the reader has settled on a result, so later pieces are not offered to it.
    for (qsizetype at = 0; at < bytes.size() && reader.state() == State::reading; at += piece) {
        // The last piece is cut to what is left, since sliced() must stay within the view: 10
        // bytes in pieces of 7 go in as 7 and 3.
        taken += reader.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
    }
    // Also called when the result is already settled: a head that was too long must stay malformed
    // after the close.
    if (end) {
        reader.endOfInput(*end);
    }
    return {reader.state(), reader.error(), reader.statusCode(), reader.body(), taken};
}

} // namespace

// Each case gives the raw bytes and the result expected of them. Framing decides when an answer is
// whole: a length, the last chunk and its trailer, a status such as 204 that has no body whatever
// its length says, or else the server's close.
TEST(HttpAnswerReader, ReadsAnAnswerWhollyOrSaysWhyNot) {
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool closed; // the connection ends after the bytes
        State state;
        // What body() returns at the end. While the answer is still being read this is what has
        // arrived so far; for an answer that was cut short or refused it is empty.
        QByteArray body;
        // Left empty for answers that are too large as well: there the state alone tells what
        // happened.
        QString error = {};
        // The default suits cases that begin with the 200 line, even those refused later, because
        // the code is kept once read. Cases whose status line is never accepted expect 0.
        int status = 200;
    };
    // The edges follow from the limits of 16 body bytes, 128 head bytes and 2 interim answers. The
    // 200 line takes 17 bytes, "X: " 3 and the two line ends 4, so 104 letters make a head of
    // exactly 128 and 105 make 129. Chunk sizes are hexadecimal: 11 means 17 bytes, one too many,
    // and chunks of 9 and 8 add up to 17 as well. A length or chunk size past the limit is refused
    // on the announcement, before its bytes arrive.
    const Case cases[] = {
        {"announced length", ok + "Content-Length: 5\r\n\r\nhello", false, State::complete, "hello"},
        {"bare line ends", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", false, State::complete, "hi"},
        {"no length, ended by closing", ok + "\r\nhello", true, State::complete, "hello"},
        {"no length, still open", ok + "\r\nhello", false, State::reading, "hello"},
        {"zero length", ok + "Content-Length: 0\r\n\r\n", false, State::complete, ""},
        {"no content",
         "HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n",
         false,
         State::complete,
         "",
         {},
         204},
        {"chunked with extension and trailer",
         ok + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n1\r\n!\r\n0\r\nX-T: 1\r\n\r\n", false,
         State::complete, "hello!"},
        {"interim answers first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n" + ok + "Content-Length: 1\r\n\r\nx",
         false, State::complete, "x"},
        {"a bad status",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx",
         false,
         State::complete,
         "x",
         {},
         404},
        {"exactly the body limit", ok + "Content-Length: 16\r\n\r\n" + QByteArray(16, 'b'), false,
         State::complete, QByteArray(16, 'b')},

        // Cut short.
        {"short of its length", ok + "Content-Length: 9\r\n\r\nhello", true, State::cutShort, "",
         QStringLiteral("The answer ended after 5 of its 9 bytes")},
        {"chunked, closed before the last chunk", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
         true, State::cutShort, "", QStringLiteral("The answer ended before its last chunk")},
        {"chunked, closed within the trailer", ok + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\r\n", true,
         State::cutShort, "", QStringLiteral("The answer ended before its last chunk")},
        {"closed within the header", ok + "Content-Le", true, State::cutShort, "",
         QStringLiteral("The connection closed before the answer's header was whole")},
        {"closed at once", "", true, State::cutShort, "",
         QStringLiteral("The connection closed before the answer's header was whole"), 0},

        // Too large.
        {"one byte past the limit", ok + "Content-Length: 17\r\n\r\n", false, State::tooLarge, ""},
        {"past the limit without a length", ok + "\r\n" + QByteArray(17, 'b'), false, State::tooLarge, ""},
        {"a chunk past the limit", ok + "Transfer-Encoding: chunked\r\n\r\n11\r\n", false, State::tooLarge,
         ""},
        {"chunks past the limit", ok + "Transfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n8\r\n", false,
         State::tooLarge, ""},

        // The head within its limits.
        {"a head of exactly the limit", ok + "X: " + QByteArray(128 - ok.size() - 7, 'a') + "\r\n\r\n", true,
         State::complete, ""},
        {"a head one byte longer", ok + "X: " + QByteArray(128 - ok.size() - 6, 'a') + "\r\n\r\n", true,
         State::malformed, "", QStringLiteral("The answer's header is longer than 128 bytes")},
        {"a status line without end", "HTTP/1.1 200 " + QByteArray(200, 'O'), false, State::malformed, "",
         QStringLiteral("The answer's header is longer than 128 bytes"), 0},
        {"a trailer without end", ok + "Transfer-Encoding: chunked\r\n\r\n0\r\nX: " + QByteArray(200, 'a'),
         false, State::malformed, "", QStringLiteral("The answer's header is longer than 128 bytes")},
        {"one interim answer too many", QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(3) + ok, false,
         State::malformed, "", QStringLiteral("More than 2 interim answers came before the answer"), 100},
        {"a chunk-size line without end", ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(2000, '0'),
         false, State::malformed, "", QStringLiteral("A chunk-size line is longer than 1024 bytes")},

        // Broken rules.
        {"not HTTP", "<html><body>", false, State::notHttp, "",
         QStringLiteral("The answer does not begin with an HTTP status line"), 0},
        {"a status without a code", "HTTP/1.1 OK\r\n\r\n", false, State::notHttp, "",
         QStringLiteral("The answer does not begin with an HTTP status line"), 0},
        {"a header line without a name", ok + ": x\r\n\r\n", false, State::malformed, "",
         QStringLiteral("The answer has an invalid header line")},
        {"a folded header line", ok + "X: a\r\n b\r\n\r\n", false, State::malformed, "",
         QStringLiteral("The answer has an invalid header line")},
        {"a length that is not a number", ok + "Content-Length: 1x\r\n\r\n", false, State::malformed, "",
         QStringLiteral("The answer has an invalid Content-Length")},
        {"two lengths", ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", false, State::malformed, "",
         QStringLiteral("The answer has an invalid Content-Length")},
        {"an invalid chunk size", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false, State::malformed,
         "", QStringLiteral("The answer has an invalid chunk size")},
        {"a chunk longer than its size", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
         false, State::malformed, "", QStringLiteral("A chunk does not end where its size says")},
        {"another transfer coding", ok + "Transfer-Encoding: gzip\r\n\r\n", false, State::malformed, "",
         QStringLiteral("The answer's transfer coding \"gzip\" is not read")},
        {"a content coding not asked for", ok + "Content-Encoding: gzip\r\n\r\n", false, State::malformed, "",
         QStringLiteral("The answer came encoded as \"gzip\", which was not asked for")},
        {"a protocol switch", "HTTP/1.1 101 Switching\r\n\r\n", false, State::malformed, "",
         QStringLiteral("The server switched protocols unasked"), 101},
    };
    for (const Case& c : cases) {
        // Single bytes split every line end and chunk size, pieces of 7 cut at uneven places, and
        // a piece longer than the whole delivers everything in one call. The result must be the
        // same for all three.
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), c.bytes.size() + 1}) {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
            // A case marked closed ends cleanly, as when the server closes; the others pass no end
            // at all.
            const Read read =
                readAll(c.bytes, piece, c.closed ? std::optional<End>(End::clean) : std::nullopt);
            EXPECT_EQ(read.state, c.state);
            EXPECT_EQ(read.error, c.error);
            EXPECT_EQ(read.body, c.body);
            EXPECT_EQ(read.status, c.status);
        }
    }
}

// Only the server's close ends a body without a length; a connection that
// breaks off (a reset) ends no answer, whatever had arrived.
TEST(HttpAnswerReader, AConnectionThatBreaksOffEndsNoAnswer) {
    // A broken connection differs from a clean close only for a body without a length. With a
    // length or chunks, the messages are the same ones a clean close gives.
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
        // The count in these messages is of body bytes only: "hello" gives 5, and a finished head
        // with nothing after it gives 0.
        QString error;
    } cases[] = {
        {"no length", ok + "\r\nhello",
         QStringLiteral("The connection broke off after 5 bytes of the answer")},
        {"no length, no body yet", ok + "\r\n",
         QStringLiteral("The connection broke off after 0 bytes of the answer")},
        {"short of its length", ok + "Content-Length: 9\r\n\r\nhello",
         QStringLiteral("The answer ended after 5 of its 9 bytes")},
        {"chunked", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
         QStringLiteral("The answer ended before its last chunk")},
        {"within the header", ok + "Content-Le",
         QStringLiteral("The connection closed before the answer's header was whole")},
    };
    for (const auto& c : cases) {
        for (const qsizetype piece : {qsizetype(1), c.bytes.size() + 1}) {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
            const Read read = readAll(c.bytes, piece, End::broken);
            // The state is the same for every case, so the table leaves it out.
            EXPECT_EQ(read.state, State::cutShort);
            EXPECT_EQ(read.error, c.error);
            // The part that had arrived is not handed out, so a caller cannot mistake it for a
            // whole body.
            EXPECT_TRUE(read.body.isEmpty());
        }
    }
    // The same bytes, the connection closed by the server: the body is whole.
    const Read closed = readAll(ok + "\r\nhello", 7, End::clean);
    EXPECT_EQ(closed.state, State::complete);
    EXPECT_EQ(closed.body, "hello");
}

// Each input goes in with a single feed() call, whose return value tells how many bytes the reader
// took. That number must stay bounded even when far more is offered.
TEST(HttpAnswerReader, TakesNothingAfterTheAnswerOrPastALimit) {
    const QByteArray whole = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
    struct Case {
        const char* name;
        QByteArray bytes;
        // The most that feed() may take; taking less also passes.
        qsizetype taken;
    };
    // An answer with a length ends at its last body byte, so the second status line is left over.
    // An endless status line stops at the head limit of 128. The endless body allows 19 bytes of
    // head, 17 for the status line and 2 for the empty line, and then 17 of body: the 16 permitted
    // and the one that shows there is too much.
    const Case cases[] = {
        // What follows an answer is not its body.
        {"bytes after a whole answer", whole + "HTTP/1.1 200 OK\r\n", whole.size()},
        // However much more comes, no more than the limit is held.
        {"a status line of a megabyte", "HTTP/1.1 200 " + QByteArray(1024 * 1024, 'O'), 128},
        {"an endless body", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(1024 * 1024, 'b'), 19 + 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswerReader reader(limits);
        EXPECT_LE(reader.feed(c.bytes), c.taken);
        // The reader must have reached a result by itself, as no end of input is reported here.
        EXPECT_NE(reader.state(), State::reading);
        // The byte that goes past the limit may be taken, but must not end up in the body.
        EXPECT_LE(reader.body().size(), limits.maxBodyBytes);
    }
}
