// Reading the administrator helper's output: "OK <index>" and
// "FAIL <index> <reason>" lines. Pure functions of the text.

#include "uninstall/UninstallAppsAction.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace mosaro::UninstallAppsAction {
namespace {

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Empty lines are dropped, which also makes "\r\n" act as a single break.
QStringList lines(const QString& output) {
    QStringList result;
    QString current;
    for (const QChar c : output) {
        if (isLineBreak(c)) {
            if (!current.isEmpty()) {
                result << current;
            }
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty()) {
        result << current;
    }
    return result;
}

// At most three fields: runs of blanks separate the first two, the third is
// the rest of the line after the blank that ends the second, unchanged.
QStringList fields(const QString& line) {
    // "FAIL 3 not permitted" gives "FAIL", "3" and "not permitted". Just one blank is removed
    // after the second field, so further blanks stay at the start of the third. A line that ends
    // early returns the fields found so far, and callers must check the size.
    QStringList result;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (result.size() < 2) {
        while (i < n && line[i] == QLatin1Char(' ')) {
            ++i;
        }
        if (i >= n) {
            return result;
        }
        const qsizetype start = i;
        while (i < n && line[i] != QLatin1Char(' ')) {
            ++i;
        }
        result << line.mid(start, i - start);
        if (i >= n) {
            return result;
        }
        ++i; // the blank that ends the field
    }
    if (i < n) {
        result << line.mid(i);
    }
    return result;
}

std::optional<int> index(const QString& text) {
    // The whole text must be an optional sign and digits, so "3x" or "3:" is no index.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // Rejects instead of wrapping: 2147483648 fits a qlonglong but not an int.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(value);
}

} // namespace

QSet<int> parseSucceededIndices(const QString& output) {
    QSet<int> succeeded;
    for (const QString& line : lines(output)) {
        const QStringList parts = fields(line);
        // Text after the index is allowed and ignored.
        if (parts.size() >= 2 && parts[0] == QLatin1String("OK")) {
            if (const auto i = index(parts[1])) {
                succeeded.insert(*i);
            }
        }
    }
    return succeeded;
}

QMap<int, QString> parseFailureReasons(const QString& output) {
    QMap<int, QString> reasons;
    for (const QString& line : lines(output)) {
        const QStringList parts = fields(line);
        // A FAIL line without a reason has only two fields and is left out; its index is then
        // simply missing from both results.
        if (parts.size() == 3 && parts[0] == QLatin1String("FAIL")) {
            if (const auto i = index(parts[1])) {
                // When an index is repeated, the last reason wins.
                reasons.insert(*i, parts[2]);
            }
        }
    }
    return reasons;
}

// Gives one text for the operations from first up to but not including end. An error of the run as
// a whole takes precedence over the single reasons, and without either the result is empty.
std::optional<QString> combinedFailureReason(int first, int end, const std::optional<QString>& scriptError,
                                             const QMap<int, QString>& reasons) {
    if (scriptError) {
        return scriptError;
    }
    // The set removes repeats and sorts: "denied", "busy", "denied" become "busy; denied",
    // whatever the order of the indices.
    std::set<QString> distinct;
    for (int i = first; i < end; ++i) {
        if (const auto it = reasons.constFind(i); it != reasons.constEnd()) {
            distinct.insert(*it);
        }
    }
    if (distinct.empty()) {
        return std::nullopt;
    }
    return QStringList(distinct.begin(), distinct.end()).join(QStringLiteral("; "));
}

} // namespace mosaro::UninstallAppsAction
