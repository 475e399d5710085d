/*
 * Turns lines of text into checked values and values back into lines. readLine cuts the input
 * stream into lines of bounded length, and parseInputLine splits one into a verb and its
 * arguments, using the shared number parsers. Input that does not read comes back as an empty
 * optional or as a kind of its own, so a caller can tell a bad anchor from an unknown verb. No
 * state is kept between calls.
 */
#include "pinch_helper/PinchProtocol.h"

#include "pinch_helper/PinchNumberFormat.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <vector>

namespace mosaro::pinch_protocol {

// The sign is taken off by hand because from_chars accepts no plus; the digit check then refuses a
// second sign, as in "+-3".
std::optional<int> parseFingerCount(std::string_view argument) {
    bool negative = false;
    if (!argument.empty() && (argument.front() == '+' || argument.front() == '-')) {
        negative = argument.front() == '-';
        argument.remove_prefix(1);
    }
    if (argument.empty()) {
        return std::nullopt;
    }
    for (char c : argument) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // Wider than int, so the sign goes on before the range check: "-2147483648" passes although
    // 2147483648 alone would not.
    long long value = 0;
    const auto result = std::from_chars(argument.data(), argument.data() + argument.size(), value);
    if (result.ec != std::errc() || result.ptr != argument.data() + argument.size()) {
        return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// "+3" gives 3, while "1", "-3" and "abc" all give 4.
int fingerCountFromArguments(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) {
        return 4;
    }
    const auto count = parseFingerCount(argv[1]);
    return count && *count >= 2 ? *count : 4;
}

// Blanks alone separate, so a tab stays part of its word. Arguments after QUIT are ignored.
InputLine parseInputLine(std::string_view line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return {};
    }
    line.remove_prefix(start);
    const std::size_t verbEnd = line.find(' ');
    const std::string_view verb = line.substr(0, verbEnd);
    const std::string_view rest =
        verbEnd == std::string_view::npos ? std::string_view() : line.substr(verbEnd + 1);

    InputLine parsed;
    if (verb == "QUIT") {
        parsed.kind = InputLine::Kind::Quit;
        return parsed;
    }
    if (verb != "ANCHOR") {
        parsed.kind = InputLine::Kind::Other;
        return parsed;
    }
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at < rest.size()) {
        const std::size_t pieceStart = rest.find_first_not_of(' ', at);
        if (pieceStart == std::string_view::npos) {
            break;
        }
        const std::size_t pieceEnd = rest.find(' ', pieceStart);
        // For the last piece pieceEnd is npos; the count is then far too large and substr clamps
        // it to the end.
        pieces.push_back(rest.substr(pieceStart, pieceEnd - pieceStart));
        at = pieceEnd == std::string_view::npos ? rest.size() : pieceEnd;
    }
    // Set ahead of the checks, so each early return below reports a malformed anchor with id and
    // progress still 0.
    parsed.kind = InputLine::Kind::MalformedAnchor;
    if (pieces.size() != 2) {
        return parsed;
    }
    const auto id = pinch_number::parseUInt64(pieces[0]);
    const auto progress = pinch_number::parseDouble(pieces[1]);
    if (!id || !progress) {
        return parsed;
    }
    parsed.kind = InputLine::Kind::Anchor;
    parsed.id = *id;
    // Finite, but not limited to 0..1 here.
    parsed.progress = *progress;
    return parsed;
}

std::optional<std::string> readLine(std::FILE* in, bool& overlong) {
    overlong = false;
    std::string line;
    bool sawAny = false;
    bool terminated = false;
    for (;;) {
        const int c = std::fgetc(in);
        if (c == EOF) {
            // A signal may interrupt the read; the bytes gathered so far are kept and reading goes
            // on.
            if (std::ferror(in) && errno == EINTR) {
                std::clearerr(in);
                continue;
            }
            break;
        }
        sawAny = true;
        if (c == '\n') {
            terminated = true;
            break;
        }
        // The rest of the line is still consumed, so the next call starts at the next line.
        if (overlong) {
            continue;
        }
        // Room for one more byte than the limit: the carriage return of a
        // line that is exactly as long as allowed.
        if (line.size() == maxLineLength + 1) {
            overlong = true;
            line.clear();
            continue;
        }
        line += static_cast<char>(c);
    }
    // A lone line feed counts as input and yields an empty string, not none.
    if (!sawAny) {
        return std::nullopt;
    }
    if (terminated && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // Catches 1025 bytes that did not end in a dropped carriage return.
    if (line.size() > maxLineLength) {
        overlong = true;
        line.clear();
    }
    return line;
}

std::string readyLine() {
    return "READY";
}
std::string tapFailLine() {
    return "TAPFAIL";
}
std::string anchorLine(std::uint64_t id) {
    return "ANCHOR " + std::to_string(id);
}
std::string progressLine(double progress) {
    return "PROGRESS " + pinch_number::formatDouble(progress);
}
std::string releaseLine(double progress) {
    return "RELEASE " + pinch_number::formatDouble(progress);
}
std::string cancelLine() {
    return "CANCEL";
}

// The limit counts input bytes, so with escapes the result can reach 4 * 80 + 3 = 323 characters.
// The backslash is escaped too, which keeps a literal "\x" apart from an escaped byte.
std::string quotedForLog(std::string_view line) {
    static const char hex[] = "0123456789abcdef";
    std::string quoted;
    const std::size_t shown = line.size() > 80 ? 80 : line.size();
    for (std::size_t i = 0; i < shown; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and give wrong indexes into
        // hex.
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            quoted += "\\x";
            quoted += hex[c >> 4];
            quoted += hex[c & 0xf];
        } else {
            quoted += static_cast<char>(c);
        }
    }
    if (shown < line.size()) {
        quoted += "...";
    }
    return quoted;
}

} // namespace mosaro::pinch_protocol
