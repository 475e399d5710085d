#pragma once

// Facts about this process and the machine it runs on, from /proc.

#include <QByteArray>
#include <QString>

#include <optional>

namespace mosaro::ProcessInfo {

// When this process started, in seconds since 1970; 0 when it cannot be read.
double processStartTime();
// Seconds since the system booted; 0 when it cannot be read.
double systemUptime();
// The per-user temporary folder in the shape of the Darwin one, with a
// trailing "/": "/var/folders/mosaro/<uid>/0/". Callers put it under the
// system root.
QString darwinUserDirectory();

// The pieces, for tests.
// Start time in clock ticks after boot: field 22 of /proc/<pid>/stat.
std::optional<qint64> startTicksFromStat(const QByteArray& stat);
// The "btime" line of /proc/stat: boot time in seconds since 1970.
std::optional<qint64> bootTimeFromStat(const QByteArray& procStat);
// The first number of /proc/uptime.
std::optional<double> uptimeFromText(const QByteArray& uptime);

} // namespace mosaro::ProcessInfo
