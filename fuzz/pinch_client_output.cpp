// What the pinch helper writes, read by the application's client in the
// pieces the pipe happens to deliver (the first byte chooses their size).
// Progress handed on is always finite, and what the client writes back to
// the helper reads there as a well-formed anchor answer.

#include "pinch_helper/PinchProtocol.h"
#include "shell/PinchHelperClient.h"
#include "support/FuzzSupport.h"

#include <cmath>

using namespace mosaro;

namespace {

class RecordingClient : public PinchHelperClient {
public:
    RecordingClient() : PinchHelperClient(QStringLiteral("/nonexistent/helper")) {}
    QList<QByteArray> written;

protected:
    bool hasHelperInput() const override { return true; }
    bool writeToHelper(const QByteArray& bytes, QString*) override {
        written.append(bytes);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = std::size_t(data[0]) + 1;
    const QByteArray output = fuzz::bytes(data + 1, size - 1);

    RecordingClient client;
    std::size_t anchors = 0;
    client.onGestureStart = [&anchors] {
        ++anchors;
        return 0.25;
    };
    client.onProgress = [](double p) { fuzz::check(std::isfinite(p), "a progress that is not finite"); };
    client.onRelease = [](double p) { fuzz::check(std::isfinite(p), "a release that is not finite"); };
    for (qsizetype at = 0; at < output.size(); at += qsizetype(piece)) {
        client.consumeOutput(output.mid(at, qsizetype(piece)));
    }
    fuzz::check(std::size_t(client.written.size()) == anchors, "an anchor without exactly one answer");
    for (const QByteArray& line : std::as_const(client.written)) {
        fuzz::check(line.endsWith('\n') && line.count('\n') == 1, "an answer that is not one line");
        const auto parsed = pinch_protocol::parseInputLine(line.chopped(1).toStdString());
        fuzz::check(parsed.kind == pinch_protocol::InputLine::Kind::Anchor && parsed.progress == 0.25,
                    "an answer the helper cannot read");
    }
    return 0;
}
