#include "platform/ProcessClock.h"

#include "platform/ProcessInfo.h"

#include <QFile>

#include <algorithm>

#include <time.h>
#include <unistd.h>

namespace mosaro::ProcessClock {
namespace {

QByteArray readProcFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<double> bootClockNow() {
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return std::nullopt;
    }
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Taken while the program's own code starts, before main: a process that
// began as a script and then became this program (exec keeps the process
// and its start time) counts from here, not from the script's start.
const std::optional<double> programStart = bootClockNow();

} // namespace

std::optional<double> elapsed(std::optional<double> uptime, std::optional<long long> startTicks,
                              long ticksPerSecond) {
    if (!uptime || !startTicks || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    const double seconds = *uptime - double(*startTicks) / double(ticksPerSecond);
    return seconds >= 0 ? std::optional<double>(seconds) : std::nullopt;
}

std::optional<double> secondsSinceStart() {
    const auto now = bootClockNow();
    if (programStart && now) {
        return std::max(0.0, *now - *programStart);
    }
    const auto ticks = ProcessInfo::startTicksFromStat(readProcFile(QStringLiteral("/proc/self/stat")));
    const auto uptime = ProcessInfo::uptimeFromText(readProcFile(QStringLiteral("/proc/uptime")));
    return elapsed(uptime, ticks ? std::optional<long long>(*ticks) : std::nullopt, ::sysconf(_SC_CLK_TCK));
}

} // namespace mosaro::ProcessClock
