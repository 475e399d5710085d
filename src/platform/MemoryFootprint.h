#pragma once

// How much memory this process holds for itself: the private resident pages
// plus what was swapped out, the closest /proc has to a physical footprint.

#include <QByteArray>

#include <optional>

namespace mosaro::MemoryFootprint {

// Megabytes (1024 x 1024 bytes) with a fraction; 0 when it cannot be read.
double megabytes();

// Hands the free pages of the heap back to the system, so that freed images
// leave the resident size too.
void returnFreedMemory();

// The piece, for tests: RssAnon plus VmSwap of a /proc/<pid>/status text, in kB.
std::optional<qint64> kilobytesFromStatus(const QByteArray& status);

} // namespace mosaro::MemoryFootprint
