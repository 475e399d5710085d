// The administrator helper's output as the uninstaller reads it: "OK <i>"
// and "FAIL <i> <reason>" lines. Every line in the helper's own form shows in
// the result; an index only counts when a line of its own says so, with the
// reason that line carries; and the result written back in the helper's form
// reads as the same result.

#include "support/FuzzSupport.h"
#include "uninstall/UninstallAppsAction.h"

#include <QList>
#include <QSet>

#include <algorithm>
#include <climits>
#include <optional>

using namespace mosaro;
using namespace mosaro::UninstallAppsAction;

namespace {

// Unicode's mandatory breaks: LF, VT, FF, CR, NEL, LS and PS.
bool breaksLine(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'\n' && u <= u'\r') || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList inputLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || breaksLine(text[i])) {
            if (i > start) {
                lines << text.mid(start, i - start);
            }
            start = i + 1;
        }
    }
    return lines;
}

QStringList words(const QString& line) {
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// An optional sign and ASCII digits, within the range of an int.
std::optional<int> decimal(const QString& word) {
    qsizetype i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == QLatin1Char('+') || word[i] == QLatin1Char('-'))) {
        negative = word[i] == QLatin1Char('-');
        ++i;
    }
    if (i == word.size()) {
        return std::nullopt;
    }
    long long value = 0;
    for (; i < word.size(); ++i) {
        const char16_t u = word[i].unicode();
        if (u < u'0' || u > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (u - u'0');
        if (value > 1LL + INT_MAX) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return int(value);
}

// The index a line names after the verb, when its first word is that verb.
std::optional<int> namedIndex(const QStringList& parts, QLatin1String verb) {
    if (parts.size() < 2 || parts[0] != verb) {
        return std::nullopt;
    }
    return decimal(parts[1]);
}

// A line exactly as the helper writes it: the verb, one blank, the index
// without sign or leading zeros, and for a failure one blank and a reason.
struct HelperLine {
    bool ok = false;
    int index = 0;
    QString reason;
};

std::optional<HelperLine> helperLine(const QString& line) {
    const bool ok = line.startsWith(QLatin1String("OK "));
    if (!ok && !line.startsWith(QLatin1String("FAIL "))) {
        return std::nullopt;
    }
    const qsizetype at = ok ? 3 : 5;
    const qsizetype blank = ok ? line.size() : line.indexOf(QLatin1Char(' '), at);
    if (blank < 0 || (!ok && blank + 1 >= line.size())) {
        return std::nullopt;
    }
    const QString number = line.mid(at, blank - at);
    const auto index = decimal(number);
    if (!index || QString::number(*index) != number) {
        return std::nullopt;
    }
    return HelperLine{ok, *index, ok ? QString() : line.mid(blank + 1)};
}

// Whether line gives index its reason: "FAIL", the index's word, one blank,
// then the reason to the end of the line.
bool givesReason(const QString& line, int index, const QString& reason) {
    const QStringList parts = words(line);
    if (namedIndex(parts, QLatin1String("FAIL")) != index || !line.endsWith(reason)) {
        return false;
    }
    const QString head = line.left(line.size() - reason.size());
    return head.endsWith(parts[1] + QLatin1Char(' ')) && words(head) == parts.mid(0, 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    const QString output = QString::fromUtf8(fuzz::bytes(data, size));
    const QSet<int> succeeded = parseSucceededIndices(output);
    const QMap<int, QString> reasons = parseFailureReasons(output);
    const QStringList lines = inputLines(output);

    // Each line in the helper's form is in the result. A failure's reason is
    // its last line's, unless a later line of another form names the index.
    QSet<int> failNamedLater;
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QStringList parts = words(*line);
        const auto named = namedIndex(parts, QLatin1String("FAIL"));
        if (const auto written = helperLine(*line)) {
            if (written->ok) {
                fuzz::check(succeeded.contains(written->index), "an OK line not counted");
            } else {
                fuzz::check(reasons.contains(written->index), "a FAIL line not counted");
                fuzz::check(failNamedLater.contains(written->index) ||
                                reasons.value(written->index) == written->reason,
                            "a failure without the reason its last line gives");
            }
        }
        if (named) {
            failNamedLater.insert(*named);
        }
    }

    // Nothing in the result that no line of its own says.
    QSet<int> okNamed;
    for (const QString& line : lines) {
        if (const auto named = namedIndex(words(line), QLatin1String("OK"))) {
            okNamed.insert(*named);
        }
    }
    for (const int index : succeeded) {
        fuzz::check(okNamed.contains(index), "a success that no OK line says");
    }
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it) {
        fuzz::check(!it.value().isEmpty(), "an empty failure reason");
        fuzz::check(std::none_of(it.value().cbegin(), it.value().cend(), breaksLine),
                    "a reason spanning lines");
        fuzz::check(std::any_of(lines.cbegin(), lines.cend(),
                                [&](const QString& line) { return givesReason(line, it.key(), it.value()); }),
                    "a failure that no FAIL line says");
    }

    // The result written back as the helper writes it reads the same.
    QList<int> okIndices(succeeded.cbegin(), succeeded.cend());
    std::sort(okIndices.begin(), okIndices.end());
    QString written;
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it) {
        written += QLatin1String("FAIL ") + QString::number(it.key()) + QLatin1Char(' ') + it.value() +
                   QLatin1Char('\n');
    }
    for (const int index : okIndices) {
        written += QLatin1String("OK ") + QString::number(index) + QLatin1Char('\n');
    }
    fuzz::check(parseSucceededIndices(written) == succeeded, "successes do not survive being written back");
    fuzz::check(parseFailureReasons(written) == reasons, "failures do not survive being written back");

    // A whole batch: the script error wins; otherwise the reasons of the range.
    const auto combined = combinedFailureReason(0, 8, std::nullopt, reasons);
    bool anyInRange = false;
    for (int i = 0; i < 8; ++i) {
        if (reasons.contains(i)) {
            anyInRange = true;
            fuzz::check(combined && combined->contains(reasons.value(i)), "a reason of the range left out");
        }
    }
    fuzz::check(combined.has_value() == anyInRange, "a combined reason without a failure in range");
    fuzz::check(combinedFailureReason(0, 8, QStringLiteral("x"), reasons) == QStringLiteral("x"),
                "the script error did not win");
    return 0;
}
