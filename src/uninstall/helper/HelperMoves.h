#pragma once

// The checks and moves of the uninstall helper program, in plain C++ and
// POSIX calls (no Qt in a program that runs as root).

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mosaro::uninstall_helper {

inline constexpr std::size_t maxInputBytes = 4 * 1024 * 1024;

struct Move {
    bool isApplication = false;
    std::string source;
    std::string destination;
};

struct Request {
    std::string applicationsFolder;
    std::vector<Move> moves;
};

struct User {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
    std::string trash; // <home>/.local/share/Trash, or $XDG_DATA_HOME/Trash when run directly
};

std::optional<Request> parseRequest(const std::string& input);

// The user the moves are for: PKEXEC_UID and its password entry under
// pkexec; when started directly, the caller with its own HOME and
// XDG_DATA_HOME (it has no more rights than the caller then).
std::optional<User> currentUser();

// One output line per move, in order.
std::vector<std::string> performMoves(const Request& request, const User& user);

} // namespace mosaro::uninstall_helper
