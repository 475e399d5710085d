// What the application writes to the pinch helper, read the way the helper
// reads its standard input. Every line of the input comes out once and in
// order, cut and trimmed as the protocol says; each line's verb decides its
// kind; a well-formed anchor answer carries the numbers its words say and
// survives the application's own text form; the log quotes a line losslessly.

#include "pinch_helper/PinchNumberFormat.h"
#include "pinch_helper/PinchProtocol.h"
#include "support/FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

using namespace mosaro;
namespace protocol = pinch_protocol;

namespace {

struct ExpectedLine {
    std::string text;
    bool overlong = false;
};

// The input cut at each line feed; the rest after the last one is a line when
// it is not empty. A terminated line loses one carriage return before its
// line feed; a line still longer than the limit comes out empty and overlong.
std::vector<ExpectedLine> expectedLines(std::string_view input) {
    std::vector<ExpectedLine> lines;
    while (!input.empty()) {
        const std::size_t feed = input.find('\n');
        const bool terminated = feed != std::string_view::npos;
        std::string_view text = input.substr(0, feed);
        input.remove_prefix(terminated ? feed + 1 : input.size());
        if (terminated && !text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        if (text.size() > protocol::maxLineLength) {
            lines.push_back({{}, true});
        } else {
            lines.push_back({std::string(text), false});
        }
    }
    return lines;
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = line.find(' ', at);
        result.push_back(line.substr(at, end - at));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return result;
}

bool allDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The id as the application writes it: the word without a leading '+' and
// leading zeros, "0" for all zeros.
std::string canonicalId(std::string_view word) {
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    while (word.size() > 1 && word.front() == '0') {
        word.remove_prefix(1);
    }
    return std::string(word);
}

// The C library's reading of a decimal word, whatever the process locale.
double libcValue(std::string_view word) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string text(word);
    return strtod_l(text.c_str(), nullptr, c);
}

bool sameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Undoes quotedForLog's \xNN escapes.
std::string unquoted(std::string_view quoted) {
    std::string text;
    const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 3 < quoted.size() && quoted[i + 1] == 'x') {
            text += static_cast<char>(nibble(quoted[i + 2]) * 16 + nibble(quoted[i + 3]));
            i += 3;
        } else {
            text += quoted[i];
        }
    }
    return text;
}

void checkParsed(const std::string& line) {
    const protocol::InputLine parsed = protocol::parseInputLine(line);
    const std::vector<std::string_view> parts = words(line);
    using Kind = protocol::InputLine::Kind;
    if (parts.empty()) {
        fuzz::check(parsed.kind == Kind::Empty, "a blank line that is not empty");
        return;
    }
    if (parts[0] == "QUIT") {
        fuzz::check(parsed.kind == Kind::Quit, "a QUIT line that does not quit");
        return;
    }
    if (parts[0] != "ANCHOR") {
        fuzz::check(parsed.kind == Kind::Other, "a line of another verb taken as a known one");
        return;
    }
    fuzz::check(parsed.kind == Kind::Anchor || parsed.kind == Kind::MalformedAnchor,
                "an ANCHOR line of another kind");
    // Plain words as the application writes them must read.
    const bool plain =
        parts.size() == 3 && allDigits(parts[1]) && parts[1].size() <= 19 && parts[2].size() <= 40 &&
        allDigits(parts[2].substr(0, parts[2].find('.'))) &&
        (parts[2].find('.') == std::string_view::npos || allDigits(parts[2].substr(parts[2].find('.') + 1)));
    fuzz::check(!plain || parsed.kind == Kind::Anchor, "a plain anchor answer refused");
    if (parsed.kind != Kind::Anchor) {
        return;
    }
    fuzz::check(parts.size() == 3, "an anchor answer without exactly two arguments");
    fuzz::check(std::to_string(parsed.id) == canonicalId(parts[1]),
                "an anchor id that its word does not say");
    fuzz::check(std::isfinite(parsed.progress), "an anchor with a progress that is not finite");
    fuzz::check(sameDouble(parsed.progress, libcValue(parts[2])), "a progress that its word does not say");
    // The application's own form of that answer reads back the same.
    const std::string written =
        "ANCHOR " + std::to_string(parsed.id) + " " + pinch_number::formatDouble(parsed.progress);
    const protocol::InputLine again = protocol::parseInputLine(written);
    fuzz::check(again.kind == Kind::Anchor && again.id == parsed.id &&
                    sameDouble(again.progress, parsed.progress),
                "an anchor answer does not survive its own text form");
}

void checkQuoted(const std::string& line) {
    const std::string quoted = protocol::quotedForLog(line);
    for (const char c : quoted) {
        fuzz::check(c >= 0x20 && c < 0x7f, "a byte the log should not see");
    }
    const bool cut = line.size() > 80;
    const std::string_view shown = cut ? std::string_view(quoted).substr(0, quoted.size() - 3) : quoted;
    fuzz::check(!cut || quoted.ends_with("..."), "a cut line without its mark");
    fuzz::check(unquoted(shown) == std::string_view(line).substr(0, 80), "the log quotes a line wrongly");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size == 0) {
        return 0;
    }
    const std::vector<ExpectedLine> expected =
        expectedLines(std::string_view(reinterpret_cast<const char*>(data), size));
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    fuzz::check(in != nullptr, "fmemopen failed");
    bool overlong = false;
    std::size_t read = 0;
    while (const auto line = protocol::readLine(in, overlong)) {
        fuzz::check(read < expected.size(), "more lines read than the input has");
        fuzz::check(overlong == expected[read].overlong, "a line's overlong mark is wrong");
        fuzz::check(*line == expected[read].text, "a line read is not the input's next line");
        ++read;
        if (!overlong) {
            checkParsed(*line);
            checkQuoted(*line);
        }
    }
    fuzz::check(read == expected.size(), "fewer lines read than the input has");
    fuzz::check(!protocol::readLine(in, overlong), "a line read after the end of input");
    std::fclose(in);
    return 0;
}
