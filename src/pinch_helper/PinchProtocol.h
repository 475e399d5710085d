#pragma once

// The lines between the pinch helper and the application. One message per
// line, a verb and up to two arguments, each after one blank.
//
// Helper to application: "READY", "TAPFAIL", "ANCHOR <id>", "PROGRESS <p>",
// "RELEASE <p>", "CANCEL". Application to helper: "ANCHOR <id> <p>", "QUIT".

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace mosaro::pinch_protocol {

// Longest input line we take; anything longer is dropped whole.
constexpr std::size_t maxLineLength = 1024;

// The finger count from the first command-line argument: an optional sign,
// then decimal digits, in range. None when it does not read as one.
std::optional<int> parseFingerCount(std::string_view argument);

// The count the helper runs with: the first argument when it reads as an
// integer of at least 2, else 4 (fewer than two fingers make no pinch).
int fingerCountFromArguments(int argc, const char* const* argv);

struct InputLine {
    enum class Kind {
        Empty,           // nothing but blanks
        Anchor,          // a well-formed anchor answer
        MalformedAnchor, // the verb "ANCHOR" with arguments that do not read
        Quit,
        Other, // any other verb
    };
    Kind kind = Kind::Empty;
    std::uint64_t id = 0;
    double progress = 0;
};

// Parses one line without its terminator.
InputLine parseInputLine(std::string_view line);

// Reads one line from in, without its terminator (a line feed, or a carriage
// return and a line feed); a last line without a line feed counts too. None
// at the end of input. A line longer than maxLineLength is read to its end
// and returned empty with overlong set.
std::optional<std::string> readLine(std::FILE* in, bool& overlong);

// The helper's lines, without the line feed.
std::string readyLine();
std::string tapFailLine();
std::string anchorLine(std::uint64_t id);
std::string progressLine(double progress);
std::string releaseLine(double progress);
std::string cancelLine();

// A line quoted for the log: at most 80 characters, control and non-ASCII
// bytes as \xNN.
std::string quotedForLog(std::string_view line);

} // namespace mosaro::pinch_protocol
