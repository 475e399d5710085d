// What the application writes to the pinch helper, read the way the helper
// reads its standard input. A well-formed anchor answer must carry a finite
// progress, and every line must be quotable for the log.

#include "pinch_helper/PinchNumberFormat.h"
#include "pinch_helper/PinchProtocol.h"
#include "support/FuzzSupport.h"

#include <cmath>
#include <cstdio>

using namespace mosaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size == 0) {
        return 0;
    }
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    fuzz::check(in != nullptr, "fmemopen failed");
    bool overlong = false;
    std::size_t lines = 0;
    while (const auto line = pinch_protocol::readLine(in, overlong)) {
        ++lines;
        fuzz::check(line->size() <= pinch_protocol::maxLineLength, "a line longer than the limit");
        fuzz::check(!overlong || line->empty(), "an overlong line with content");
        const pinch_protocol::InputLine parsed = pinch_protocol::parseInputLine(*line);
        if (parsed.kind == pinch_protocol::InputLine::Kind::Anchor) {
            fuzz::check(std::isfinite(parsed.progress), "an anchor with a progress that is not finite");
            // What the helper reports back for that progress reads as the same number.
            const std::string echoed = pinch_number::formatDouble(parsed.progress);
            const auto again = pinch_number::parseDouble(echoed);
            fuzz::check(again && *again == parsed.progress, "a progress does not survive its own text form");
        }
        const std::string quoted = pinch_protocol::quotedForLog(*line);
        for (const char c : quoted) {
            fuzz::check(c >= 0x20 && c < 0x7f, "a byte the log should not see");
        }
    }
    fuzz::check(lines <= size, "more lines than bytes");
    std::fclose(in);
    return 0;
}
