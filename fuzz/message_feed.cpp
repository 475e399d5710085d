// The message feed's body as the maker's server sends it. A body that reads
// gives messages the new-message rule can take; what it picks lies above the
// last seen id, in feed order. The first eight bytes are the last seen id.

#include "shell/MessageFeed.h"
#include "support/FuzzSupport.h"

#include <cstring>

using namespace mosaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size < sizeof(qint64)) {
        return 0;
    }
    qint64 lastSeen = 0;
    std::memcpy(&lastSeen, data, sizeof lastSeen);
    const auto decoded = MessageFeed::decode(fuzz::bytes(data + sizeof lastSeen, size - sizeof lastSeen));
    const auto* feed = std::get_if<QList<Message>>(&decoded);
    if (!feed) {
        fuzz::check(!std::get<MessageFeed::DecodeError>(decoded).description.isEmpty(),
                    "a refused body without a reason");
        return 0;
    }
    const QList<Message> fresh = MessageFeed::newMessages(*feed, lastSeen);
    qsizetype at = 0;
    for (const Message& message : fresh) {
        fuzz::check(message.id > lastSeen, "a message at or below the last seen id");
        while (at < feed->size() && !((*feed)[at] == message)) {
            ++at;
        }
        fuzz::check(at < feed->size(), "a new message out of feed order or not in the feed");
        ++at;
    }
    return 0;
}
