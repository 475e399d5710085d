/*
 * Parses an HTTP answer that arrives in pieces of any size. phase_ says what the next bytes mean
 * and state_ whether reading goes on. feed passes body bytes to appendBody and gathers all others
 * in line_ until a newline, when handleLine gives the line to the handler for the phase. endOfHead
 * decides from the status and headers how the body is delimited. When the connection ends,
 * endOfInput settles whether the answer was whole; fail ends the reading and drops what was
 * gathered.
 */
#include "platform/HttpAnswerReader.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace mosaro {

namespace {

bool isDigits(QByteArrayView text) {
    // Empty text is refused, since all_of alone would accept it.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHexDigits(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

} // namespace

QByteArray HttpAnswerReader::header(QByteArrayView name) const {
    // Searched from the back, so the last of several equal names wins.
    for (auto it = headers_.crbegin(); it != headers_.crend(); ++it) {
        if (QByteArrayView(it->first).compare(name, Qt::CaseInsensitive) == 0) {
            return it->second;
        }
    }
    return {};
}

qsizetype HttpAnswerReader::feed(QByteArrayView bytes) {
    qsizetype at = 0;
    while (state_ == State::reading && at < bytes.size()) {
        switch (phase_) {
        case Phase::lengthBody:
        case Phase::chunkData: {
            // With 100 bytes remaining and 40 at hand, 40 are taken and 60 remain. With more at
            // hand than remaining, the surplus is left for the next phase. remaining_ is above
            // zero here, because zero lengths never enter these phases.
            const auto take = qsizetype(std::min<qint64>(remaining_, bytes.size() - at));
            if (!appendBody(bytes.sliced(at, take))) {
                return at;
            }
            at += take;
            remaining_ -= take;
            if (remaining_ == 0) {
                if (phase_ == Phase::lengthBody) {
                    state_ = State::complete;
                } else {
                    phase_ = Phase::chunkEnd;
                }
            }
            break;
        }
        case Phase::bodyToEnd:
            if (!appendBody(bytes.sliced(at))) {
                return at;
            }
            at = bytes.size();
            break;
        default: {
            const bool head =
                phase_ == Phase::statusLine || phase_ == Phase::headerLines || phase_ == Phase::trailers;
            // headBytes_ counts finished lines and is not reset between interim answers or before
            // trailers, so all of them share one allowance. With 65000 of 65536 bytes used, the
            // next line may take 536, its newline included.
            const qint64 cap = head ? limits_.maxHeadBytes - headBytes_ : maxChunkLineBytes;
            const auto* newline =
                static_cast<const char*>(std::memchr(bytes.data() + at, '\n', size_t(bytes.size() - at)));
            const qsizetype end = newline ? newline - bytes.data() + 1 : bytes.size();
            // Checked before appending and also for an unfinished line, so a line that never ends
            // can't grow past the cap.
            if (line_.size() + (end - at) > cap) {
                if (head) {
                    fail(State::malformed, QStringLiteral("The answer's header is longer than %1 bytes")
                                               .arg(limits_.maxHeadBytes));
                } else if (phase_ == Phase::chunkEnd) {
                    fail(State::malformed, QStringLiteral("A chunk does not end where its size says"));
                } else {
                    fail(State::malformed,
                         QStringLiteral("A chunk-size line is longer than %1 bytes").arg(maxChunkLineBytes));
                }
                return at;
            }
            line_.append(bytes.sliced(at, end - at));
            at = end;
            // Whatever does not begin as a status line is known from its first bytes.
            if (phase_ == Phase::statusLine && line_.front() != '\r' && line_.front() != '\n' &&
                !QByteArrayView("HTTP/").startsWith(
                    QByteArrayView(line_).first(std::min<qsizetype>(line_.size(), 5)))) {
                // "HT" gets past this test, as "HTTP/" begins that way; "HX" fails at once,
                // without waiting for a newline.
                fail(State::notHttp, QStringLiteral("The answer does not begin with an HTTP status line"));
                return at;
            }
            if (newline) {
                if (head) {
                    headBytes_ += line_.size();
                }
                // line_ is emptied first, so the next line starts afresh. A bare newline is
                // accepted as a line end as well as "\r\n".
                QByteArray line = std::exchange(line_, {});
                line.chop(line.endsWith("\r\n") ? 2 : 1);
                handleLine(std::move(line));
            }
            break;
        }
        }
    }
    return at;
}

void HttpAnswerReader::handleLine(QByteArray line) {
    switch (phase_) {
    case Phase::statusLine:
        handleStatusLine(line);
        return;
    case Phase::headerLines:
        handleHeaderLine(line);
        return;
    case Phase::trailers:
        // Trailer lines are dropped unread; the empty line after them completes the answer.
        if (line.isEmpty()) {
            state_ = State::complete;
        }
        return;
    case Phase::chunkLine:
    case Phase::chunkEnd:
        handleChunkLine(line);
        return;
    // feed handles these phases itself and never gathers lines in them.
    case Phase::lengthBody:
    case Phase::bodyToEnd:
    case Phase::chunkData:
        return;
    }
}

void HttpAnswerReader::handleStatusLine(const QByteArray& line) {
    if (line.isEmpty()) {
        return; // blank lines before the status line are let pass
    }
    // "HTTP/1.x SSS reason"
    const bool valid = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigits(line.sliced(7, 1)) &&
                       line[8] == ' ' && isDigits(line.sliced(9, 3)) &&
                       (line.size() == 12 || line[12] == ' ');
    // In "HTTP/1.1 200 OK" the minor version is at index 7, a space at 8, the code at 9 to 11 and
    // a space at 12. The shortest valid line, 12 bytes, ends with the code.
    if (!valid) {
        fail(State::notHttp, QStringLiteral("The answer does not begin with an HTTP status line"));
        return;
    }
    statusCode_ = line.sliced(9, 3).toInt();
    // Drops the headers of an interim answer, so only those of the final one remain.
    headers_.clear();
    phase_ = Phase::headerLines;
}

void HttpAnswerReader::handleHeaderLine(const QByteArray& line) {
    if (line.isEmpty()) {
        endOfHead();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = line.left(colon);
    // Covers a missing colon (-1) and an empty name (0). A continuation line, which begins with a
    // space or tab, is refused too, with or without a colon.
    if (colon <= 0 || name.contains(' ') || name.contains('\t')) {
        fail(State::malformed, QStringLiteral("The answer has an invalid header line"));
        return;
    }
    // endOfHead compares names exactly and relies on the lower case.
    headers_.append({name.toLower(), line.sliced(colon + 1).trimmed()});
}

void HttpAnswerReader::endOfHead() {
    if (statusCode_ < 200) {
        if (statusCode_ == 101) {
            fail(State::malformed, QStringLiteral("The server switched protocols unasked"));
            return;
        }
        // With a limit of 8, the ninth interim answer fails.
        if (++interimAnswers_ > limits_.maxInterimAnswers) {
            fail(State::malformed, QStringLiteral("More than %1 interim answers came before the answer")
                                       .arg(limits_.maxInterimAnswers));
            return;
        }
        phase_ = Phase::statusLine;
        return;
    }
    // These answers have no body, whatever their headers say.
    if (statusCode_ == 204 || statusCode_ == 304) {
        state_ = State::complete;
        return;
    }
    // Only the body as sent is read: no content coding is asked for.
    const QByteArray encoding = header("content-encoding").toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        fail(State::malformed, QStringLiteral("The answer came encoded as \"%1\", which was not asked for")
                                   .arg(QString::fromLatin1(encoding)));
        return;
    }
    const QByteArray coding = header("transfer-encoding").toLower();
    // Looked at before Content-Length, which is ignored when the body is chunked.
    if (!coding.isEmpty()) {
        if (coding != "chunked") {
            fail(State::malformed, QStringLiteral("The answer's transfer coding \"%1\" is not read")
                                       .arg(QString::fromLatin1(coding)));
            return;
        }
        phase_ = Phase::chunkLine;
        return;
    }
    std::optional<qint64> length;
    for (const auto& [name, value] : headers_) {
        if (name != "content-length") {
            continue;
        }
        // 18 digits always fit in a qint64. A repeated header is accepted as long as its value is
        // the same.
        if (!isDigits(value) || value.size() > 18 || (length && *length != value.toLongLong())) {
            fail(State::malformed, QStringLiteral("The answer has an invalid Content-Length"));
            return;
        }
        length = value.toLongLong();
    }
    if (!length) {
        phase_ = Phase::bodyToEnd;
        return;
    }
    // Refused on the announcement alone, before any of the body is stored.
    if (*length > limits_.maxBodyBytes) {
        fail(State::tooLarge);
        return;
    }
    announcedLength_ = remaining_ = *length;
    // Completed here, because feed would otherwise wait for a byte that need not come.
    if (*length == 0) {
        state_ = State::complete;
        return;
    }
    phase_ = Phase::lengthBody;
}

void HttpAnswerReader::handleChunkLine(const QByteArray& line) {
    if (phase_ == Phase::chunkEnd) {
        // After a chunk's data only its line end may follow, which arrives here as an empty line.
        if (!line.isEmpty()) {
            fail(State::malformed, QStringLiteral("A chunk does not end where its size says"));
            return;
        }
        phase_ = Phase::chunkLine;
        return;
    }
    const qsizetype extension = line.indexOf(';');
    // "1a;x=1" gives "1a", a chunk of 26 bytes; the extension is ignored.
    const QByteArray size = (extension < 0 ? line : line.left(extension)).trimmed();
    // 15 hex digits are 60 bits, which fit in a qint64.
    if (!isHexDigits(size) || size.size() > 15) {
        fail(State::malformed, QStringLiteral("The answer has an invalid chunk size"));
        return;
    }
    remaining_ = size.toLongLong(nullptr, 16);
    if (remaining_ == 0) {
        phase_ = Phase::trailers;
        return;
    }
    // Counts the chunk's whole size before its data arrives.
    if (body_.size() + remaining_ > limits_.maxBodyBytes) {
        fail(State::tooLarge);
        return;
    }
    phase_ = Phase::chunkData;
}

bool HttpAnswerReader::appendBody(QByteArrayView bytes) {
    // Bodies with announced sizes were checked earlier; one that runs to the end of the connection
    // is bounded by this test alone.
    if (body_.size() + bytes.size() > limits_.maxBodyBytes) {
        fail(State::tooLarge);
        return false;
    }
    body_.append(bytes);
    return true;
}

void HttpAnswerReader::endOfInput(End end) {
    // An answer that is complete or has failed keeps its result.
    if (state_ != State::reading) {
        return;
    }
    switch (phase_) {
    case Phase::bodyToEnd:
        if (end == End::broken) {
            // The text is made before fail drops the body, so it can still give the size.
            fail(State::cutShort,
                 QStringLiteral("The connection broke off after %1 bytes of the answer").arg(body_.size()));
            return;
        }
        state_ = State::complete;
        return;
    // A full body would already be complete, so ending here means bytes are missing.
    case Phase::lengthBody:
        fail(State::cutShort, QStringLiteral("The answer ended after %1 of its %2 bytes")
                                  .arg(body_.size())
                                  .arg(announcedLength_));
        return;
    case Phase::chunkLine:
    case Phase::chunkData:
    case Phase::chunkEnd:
    // Even after the last chunk, the answer is not whole without the empty line that ends the
    // trailers.
    case Phase::trailers:
        fail(State::cutShort, QStringLiteral("The answer ended before its last chunk"));
        return;
    case Phase::statusLine:
    case Phase::headerLines:
        fail(State::cutShort, QStringLiteral("The connection closed before the answer's header was whole"));
        return;
    }
}

// Any state but reading stops the loop in feed. The partial body and line are released; the status
// code and headers stay.
void HttpAnswerReader::fail(State state, QString error) {
    state_ = state;
    error_ = std::move(error);
    body_ = QByteArray();
    line_ = QByteArray();
}

} // namespace mosaro
