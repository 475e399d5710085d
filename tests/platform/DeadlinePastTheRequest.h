#pragma once

// A test of what a deadline ends (an answer that trickles, or never comes)
// means it only when the deadline ran out after the server had the request,
// not while connecting or in the TLS handshake, which a loaded machine may
// take longer for than any short deadline. A try whose server never saw the
// request tested nothing: it is made again, on a fresh server, with twice
// the deadline.

#include <chrono>
#include <functional>

namespace mosaro::test {

// Calls tryWith(deadline) with first, then with twice the deadline before,
// for as long as it returns false (its server never saw the request), up to
// last. The deadline of the try that counted; zero when none did.
inline std::chrono::milliseconds
deadlinePastTheRequest(const std::function<bool(std::chrono::milliseconds)>& tryWith,
                       std::chrono::milliseconds first,
                       std::chrono::milliseconds last = std::chrono::milliseconds(60000)) {
    for (auto deadline = first; deadline <= last; deadline *= 2) {
        if (tryWith(deadline)) {
            return deadline;
        }
    }
    return std::chrono::milliseconds::zero();
}

// A deadline for an exchange that must end by itself, answered or refused
// by a limit, however loaded the machine.
inline constexpr std::chrono::milliseconds generousDeadline{60000};

} // namespace mosaro::test
