#pragma once

// Where the pinch helper's log goes: never to standard error (the
// application sends it to the null device). The system log (syslog) by
// default; the file named by MOSARO_PINCH_LOG instead when that is set, one
// line per message: "<category>: <message>".

namespace mosaro {

void installHelperLogSink();

} // namespace mosaro
