// The pipe's number format, the parsing of input lines and of the finger
// count, and line reading.

#include "pinch_helper/PinchProtocol.h"
#include "pinch_helper/PinchNumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace mosaro::test {
namespace {

namespace number = pinch_number;
namespace protocol = pinch_protocol;

// The text is both the expected value and the message of a failed check, so a failure names its
// row.
struct FormatRow {
    double value;
    const char* text;
};

// Fixed notation gives way to an exponent at both ends: 0.0001 stays fixed while 0.00005 becomes
// 5e-05, and 9007199254740992.0 stays fixed while 1e16 becomes 1e+16. Whole numbers in fixed
// notation keep ".0", and an exponent has a sign and at least two digits.
TEST(PinchNumberFormat, WritesTheShortestRoundTripText) {
    const FormatRow rows[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {0.5, "0.5"},
        {0.2, "0.2"},
        {5.0 / 13.0, "0.38461538461538464"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00005, "5e-05"},
        {0.000012345, "1.2345e-05"},
        {1e-100, "1e-100"},
        {5e-324, "5e-324"},
        {-0.25, "-0.25"},
        {-0.00005, "-5e-05"},
        {1.5, "1.5"},
        {100.0, "100.0"},
        {123456.789, "123456.789"},
        {9007199254740992.0, "9007199254740992.0"},
        {1e16, "1e+16"},
        {1.5e20, "1.5e+20"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    // Comparing text rather than numbers is what tells -0.0 from 0.0, which are equal as doubles,
    // and what lets the nan row be checked, since nan equals nothing.
    for (const FormatRow& row : rows) {
        EXPECT_EQ(number::formatDouble(row.value), row.text) << row.text;
    }
}

// Infinity and nan are left out because parseDouble refuses them. The list goes for hard cases
// instead: the double just below 1, thirds without an exact form, and 3e-310, which is subnormal.
TEST(PinchNumberFormat, EveryWrittenValueReadsBackTheSame) {
    const double values[] = {
        0.0,    1.0,  0.5,   5.0 / 13.0, 1.0 / 3.0, 0.00005, 0.0001, 0.99999999999999989, 2.0 / 3.0 * 1e-7,
        42.125, 1e16, 3e-310};
    for (double value : values) {
        const auto text = number::formatDouble(value);
        const auto back = number::parseDouble(text);
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, value) << text;
    }
    // And every progress a gesture can report, on a fine grid.
    for (int i = 0; i <= 1000; ++i) {
        // The divisor is a double on purpose: i = 385 gives 0.385, where integer division would
        // give 0 for each i below 1000.
        const double value = i / 1000.0;
        EXPECT_EQ(number::parseDouble(number::formatDouble(value)), value);
    }
}

// The whole text must be one number. A digit on one side of the point is enough, as in "+.5" and
// "5.", but spaces around the number are refused, so a caller has to cut out the word first.
TEST(PinchNumberFormat, ReadsDecimalNumbersOnly) {
    EXPECT_EQ(number::parseDouble("0.5"), 0.5);
    EXPECT_EQ(number::parseDouble("1"), 1.0);
    EXPECT_EQ(number::parseDouble("+.5"), 0.5);
    EXPECT_EQ(number::parseDouble("-0.25"), -0.25);
    EXPECT_EQ(number::parseDouble("5."), 5.0);
    EXPECT_EQ(number::parseDouble("5e-05"), 0.00005);
    EXPECT_EQ(number::parseDouble("1E3"), 1000.0);
    EXPECT_EQ(number::parseDouble("2.5e+1"), 25.0);
    EXPECT_EQ(number::parseDouble("1.5"), 1.5);
    // "nan" and "inf" are refused although formatDouble writes them. "1e999" is refused as well,
    // so an overflow never turns into infinity.
    const char* refused[] = {"",     ".",        "+",      "-",     "e5",  "1e",   "1e+",
                             "abc",  "0.5x",     " 0.5",   "0.5 ",  "0,5", "nan",  "inf",
                             "-inf", "infinity", "0x1p-2", "1e999", "--1", "1..2", "1e5.5"};
    for (const char* text : refused) {
        EXPECT_FALSE(number::parseDouble(text).has_value()) << '"' << text << '"';
    }
}

// The largest id is 2^64 - 1. One more is refused instead of wrapping to 0, and "-1" is refused
// instead of wrapping to the largest id, as strtoull would do.
TEST(PinchNumberFormat, ReadsIdsAsPlainDecimalDigits) {
    EXPECT_EQ(number::parseUInt64("1"), 1u);
    EXPECT_EQ(number::parseUInt64("42"), 42u);
    EXPECT_EQ(number::parseUInt64("+5"), 5u);
    EXPECT_EQ(number::parseUInt64("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    const char* refused[] = {"", "+", "-1", "18446744073709551616", "1.0", "0x10", "1e3", " 1", "1a"};
    for (const char* text : refused) {
        EXPECT_FALSE(number::parseUInt64(text).has_value()) << '"' << text << '"';
    }
}

// The lines carry no terminator. The largest id must come out digit for digit, which rules out a
// detour through double: that would round it to 18446744073709551616.
TEST(PinchProtocol, WritesTheHelpersLines) {
    EXPECT_EQ(protocol::readyLine(), "READY");
    EXPECT_EQ(protocol::tapFailLine(), "TAPFAIL");
    EXPECT_EQ(protocol::anchorLine(1), "ANCHOR 1");
    EXPECT_EQ(protocol::anchorLine(18446744073709551615u), "ANCHOR 18446744073709551615");
    EXPECT_EQ(protocol::progressLine(0.0), "PROGRESS 0.0");
    EXPECT_EQ(protocol::progressLine(5.0 / 13.0), "PROGRESS 0.38461538461538464");
    EXPECT_EQ(protocol::releaseLine(1.0), "RELEASE 1.0");
    EXPECT_EQ(protocol::releaseLine(0.00005), "RELEASE 5e-05");
    EXPECT_EQ(protocol::cancelLine(), "CANCEL");
}

using Kind = protocol::InputLine::Kind;

// Rows of other kinds than Anchor leave id and progress at their defaults, and the test does not
// look at them.
struct InputRow {
    const char* line;
    Kind kind;
    std::uint64_t id = 0;
    double progress = 0;
};

// The first word decides the kind, in exact case and as a whole word: "ANCHOR5 0.5" is Other,
// while "ANCHOR 5" is MalformedAnchor because only its arguments are wrong. Words after QUIT are
// ignored, but a third argument spoils an ANCHOR. Progress is not limited here: -2.5 comes through
// unchanged.
TEST(PinchProtocol, ParsesInputLines) {
    const InputRow rows[] = {
        {"ANCHOR 5 0.5", Kind::Anchor, 5, 0.5},
        {"   ANCHOR 5 0.5", Kind::Anchor, 5, 0.5},
        {"ANCHOR  5   0.5", Kind::Anchor, 5, 0.5},
        {"ANCHOR 5 0.5   ", Kind::Anchor, 5, 0.5},
        {"ANCHOR 1 5e-05", Kind::Anchor, 1, 0.00005},
        {"ANCHOR 7 -2.5", Kind::Anchor, 7, -2.5},
        {"ANCHOR 7 1", Kind::Anchor, 7, 1.0},
        {"ANCHOR 5 0.5 1", Kind::MalformedAnchor},
        {"ANCHOR 5", Kind::MalformedAnchor},
        {"ANCHOR", Kind::MalformedAnchor},
        {"ANCHOR ", Kind::MalformedAnchor},
        {"ANCHOR x 0.5", Kind::MalformedAnchor},
        {"ANCHOR -5 0.5", Kind::MalformedAnchor},
        {"ANCHOR 5.0 0.5", Kind::MalformedAnchor},
        {"ANCHOR 5 abc", Kind::MalformedAnchor},
        {"ANCHOR 5 nan", Kind::MalformedAnchor},
        {"ANCHOR 5 inf", Kind::MalformedAnchor},
        {"ANCHOR 5 0x1p-1", Kind::MalformedAnchor},
        {"anchor 5 0.5", Kind::Other},
        {"ANCHOR5 0.5", Kind::Other},
        {"QUIT", Kind::Quit},
        {"QUIT now please", Kind::Quit},
        {"  QUIT", Kind::Quit},
        {"quit", Kind::Other},
        {"QUITTER", Kind::Other},
        {"PROGRESS 0.5", Kind::Other},
        {"", Kind::Empty},
        {"    ", Kind::Empty},
    };
    for (const InputRow& row : rows) {
        const auto parsed = protocol::parseInputLine(row.line);
        EXPECT_EQ(parsed.kind, row.kind) << '"' << row.line << '"';
        // What id and progress hold for the other kinds is left open, so callers must look at the
        // kind first.
        if (row.kind == Kind::Anchor) {
            EXPECT_EQ(parsed.id, row.id) << row.line;
            EXPECT_EQ(parsed.progress, row.progress) << row.line;
        }
    }
}

// This step only reads a whole decimal number, so -3 is a valid result. The lower limit is applied
// in fingerCountFromArguments.
TEST(PinchProtocol, ReadsTheFingerCount) {
    EXPECT_EQ(protocol::parseFingerCount("3"), 3);
    EXPECT_EQ(protocol::parseFingerCount("+3"), 3);
    EXPECT_EQ(protocol::parseFingerCount("-3"), -3);
    EXPECT_EQ(protocol::parseFingerCount("04"), 4);
    const char* refused[] = {"", "+", "-", "three", "3.0", " 3", "3 ", "3x", "99999999999999999999", "+-3"};
    for (const char* text : refused) {
        EXPECT_FALSE(protocol::parseFingerCount(text).has_value()) << '"' << text << '"';
    }
}

TEST(PinchProtocol, CountFromTheCommandLineDefaultsToFour) {
    // Puts a program name in front, as in a real argv, so count({"4", "3"}) passes an argc of 3
    // and the finger count is at index 1. The vector is taken by value because it is changed.
    const auto count = [](std::vector<const char*> args) {
        args.insert(args.begin(), "MosaroPinchHelper");
        return protocol::fingerCountFromArguments(static_cast<int>(args.size()), args.data());
    };
    EXPECT_EQ(count({}), 4);
    EXPECT_EQ(count({""}), 4);
    EXPECT_EQ(count({"abc"}), 4);
    EXPECT_EQ(count({"3"}), 3);
    EXPECT_EQ(count({"+3"}), 3);
    EXPECT_EQ(count({"4", "3"}), 4);
    EXPECT_EQ(count({"5"}), 5);
    // Fewer than two fingers make no pinch.
    EXPECT_EQ(count({"0"}), 4);
    EXPECT_EQ(count({"1"}), 4);
    // "-3" parses as a number, so the default comes from the limit here and not from a failed
    // parse as with "abc".
    EXPECT_EQ(count({"-3"}), 4);
}

// A temporary file holding text, opened for reading.
class TextFile {
public:
    // tmpfile opens in binary update mode, so "\r\n" reaches the reader unchanged. The rewind
    // moves back to the start and is also required between writing to and reading from such a
    // stream.
    explicit TextFile(const std::string& text) : file_(std::tmpfile()) {
        std::fwrite(text.data(), 1, text.size(), file_);
        std::rewind(file_);
    }
    // Closing a tmpfile stream also deletes the file.
    ~TextFile() { std::fclose(file_); }
    // Ownership stays here; the pointer is good only while this object lives.
    std::FILE* get() const { return file_; }

private:
    std::FILE* file_;
};

// A "\r" is dropped only right before "\n", so the final "last\r" keeps its own.
TEST(PinchProtocol, ReadsLinesWithEitherTerminatorAndALastUnterminatedOne) {
    TextFile file("ANCHOR 1 0.5\r\nQUIT\n\n  \nlast\r");
    std::vector<std::string> lines;
    bool overlong = false;
    // The loop ends on a missing value, not on an empty string: the blank third line gives "" and
    // reading goes on.
    while (auto line = protocol::readLine(file.get(), overlong)) {
        EXPECT_FALSE(overlong);
        lines.push_back(*line);
    }
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(lines, (std::vector<std::string>{"ANCHOR 1 0.5", "QUIT", "", "  ", "last\r"}));
}

// An overlong line yields "" with the flag set, and the next call starts after its end. Only the
// flag tells it from a blank line, and each call sets the flag anew.
TEST(PinchProtocol, DropsOverlongLinesWhole) {
    const std::string longest(protocol::maxLineLength, 'x');
    const std::string tooLong(protocol::maxLineLength + 1, 'y');
    // The first line has exactly the greatest length plus "\r\n", so the "\r" must not count
    // towards the limit. The last one is overlong and has no terminator, so dropping it must also
    // stop at the end of the file.
    TextFile file(longest + "\r\n" + tooLong + "\nQUIT\n" + std::string(100000, 'z'));
    bool overlong = false;
    EXPECT_EQ(protocol::readLine(file.get(), overlong), longest);
    EXPECT_FALSE(overlong);
    EXPECT_EQ(protocol::readLine(file.get(), overlong), "");
    EXPECT_TRUE(overlong);
    EXPECT_EQ(protocol::readLine(file.get(), overlong), "QUIT");
    EXPECT_FALSE(overlong);
    EXPECT_EQ(protocol::readLine(file.get(), overlong), "");
    EXPECT_TRUE(overlong);
    EXPECT_FALSE(protocol::readLine(file.get(), overlong).has_value());
}

// Bytes that are not printable become \x and two hex digits. The backslash is escaped too, as
// \x5c, so an escape in the log cannot be confused with the same characters in the input.
TEST(PinchProtocol, QuotesLinesSafelyForTheLog) {
    EXPECT_EQ(protocol::quotedForLog("ANCHOR 1"), "ANCHOR 1");
    EXPECT_EQ(protocol::quotedForLog(std::string("A\x1b[2J\\\xff", 7)), "A\\x1b[2J\\x5c\\xff");
    // The cut comes after 80 characters, and the dots are added on top, giving 83.
    EXPECT_EQ(protocol::quotedForLog(std::string(100, 'a')), std::string(80, 'a') + "...");
}

} // namespace
} // namespace mosaro::test
