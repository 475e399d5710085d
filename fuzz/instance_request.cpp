// The single-instance channel: the bytes a client sends, in the pieces the
// socket delivers them (the first byte chooses their size), read as the
// listening side reads them; and the same bytes read as the answer the
// asking side gets. Only the exact show request is ever accepted.

#include "platform/InstanceChannel.h"
#include "support/FuzzSupport.h"

using namespace mosaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size == 0) {
        return 0;
    }
    const qsizetype piece = qsizetype(data[0]) + 1;
    const QByteArray sent = fuzz::bytes(data + 1, size - 1);
    const QByteArray request = QByteArray(InstanceChannel::showRequest) + '\n';

    QByteArray received;
    auto verdict = InstanceChannel::Request::incomplete;
    for (qsizetype at = 0; at < sent.size() && verdict == InstanceChannel::Request::incomplete; at += piece) {
        // As the server reads: never more than one byte beyond the limit.
        const QByteArray chunk = sent.mid(at, piece);
        received += chunk.left(InstanceChannel::maxRequestBytes + 1 - received.size());
        fuzz::check(received.size() <= InstanceChannel::maxRequestBytes + 1, "the request buffer grew");
        verdict = InstanceChannel::judgeRequest(received);
    }
    if (verdict == InstanceChannel::Request::show) {
        fuzz::check(sent.startsWith(request), "a show request accepted that was not sent");
    }
    if (sent == request) {
        fuzz::check(verdict == InstanceChannel::Request::show, "the show request was refused");
    }

    const qint64 pid = InstanceChannel::readAnswer(sent);
    fuzz::check(pid == -1 || pid > 0, "an answer read as a process id that cannot be");
    return 0;
}
