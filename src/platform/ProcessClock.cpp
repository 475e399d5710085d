#include "platform/ProcessClock.h"

#include "platform/ProcessInfo.h"

#include <QFile>

#include <unistd.h>

namespace mosaro::ProcessClock {
namespace {

QByteArray readProcFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    const auto ticks = ProcessInfo::startTicksFromStat(readProcFile(QStringLiteral("/proc/self/stat")));
    const auto uptime = ProcessInfo::uptimeFromText(readProcFile(QStringLiteral("/proc/uptime")));
    return elapsed(uptime, ticks ? std::optional<long long>(*ticks) : std::nullopt, ::sysconf(_SC_CLK_TCK));
}

} // namespace mosaro::ProcessClock
