/*
 * Parses the texts of three /proc files and combines them into times about this process and the
 * machine. The parsers return nothing for malformed text. An unreadable file becomes an empty
 * array, which they reject too, so both kinds of failure reach the callers of processStartTime()
 * and systemUptime() as 0.
 */
#include "platform/ProcessInfo.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace mosaro::ProcessInfo {
namespace {

QByteArray readProcFile(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

} // namespace

std::optional<qint64> startTicksFromStat(const QByteArray& stat) {
    // "pid (comm) state ppid ..."; comm may hold blanks and parentheses, so
    // count from the last ")". Field 3 (state) is the first after it.
    const auto close = stat.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    // Simplifying first removes the blank after ")", which would otherwise yield an empty first
    // field and shift the rest by one.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // Field 3 has index 0, so field 22 has index 19 and at least 20 fields must follow the ")".
    constexpr int startTimeIndex = 22 - 3;
    if (fields.size() <= startTimeIndex) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 ticks = fields[startTimeIndex].toLongLong(&ok);
    return ok && ticks >= 0 ? std::optional<qint64>(ticks) : std::nullopt;
}

std::optional<qint64> bootTimeFromStat(const QByteArray& procStat) {
    for (const QByteArray& line : procStat.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // Matches a line such as "btime 1700000000"; a line with more or fewer than two parts is
        // passed over.
        if (parts.size() == 2 && parts[0] == "btime") {
            bool ok = false;
            const qint64 seconds = parts[1].toLongLong(&ok);
            if (ok && seconds > 0) {
                return seconds;
            }
        }
    }
    return std::nullopt;
}

std::optional<double> uptimeFromText(const QByteArray& uptime) {
    const QList<QByteArray> parts = uptime.simplified().split(' ');
    bool ok = false;
    const double seconds = parts.value(0).toDouble(&ok);
    return ok && seconds >= 0 ? std::optional<double>(seconds) : std::nullopt;
}

double processStartTime() {
    const auto ticks = startTicksFromStat(readProcFile("/proc/self/stat"));
    const auto boot = bootTimeFromStat(readProcFile("/proc/stat"));
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!ticks || !boot || ticksPerSecond <= 0) {
        return 0;
    }
    // Ticks become seconds before they are added: boot at 1000 with 250 ticks at 100 per second
    // gives 1002.5.
    return static_cast<double>(*boot) + static_cast<double>(*ticks) / static_cast<double>(ticksPerSecond);
}

double systemUptime() {
    return uptimeFromText(readProcFile("/proc/uptime")).value_or(0);
}

QString darwinUserDirectory() {
    // Only builds the text, for example "/var/folders/mosaro/1000/0/" for user 1000; the folder is
    // not created or looked for.
    return QStringLiteral("/var/folders/mosaro/%1/0/").arg(static_cast<qulonglong>(::getuid()));
}

} // namespace mosaro::ProcessInfo
