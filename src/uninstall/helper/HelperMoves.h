#pragma once

// The checks and moves of the uninstall helper program, in plain C++ and
// POSIX calls (no Qt in a program that runs as root).

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mosaro::uninstall_helper {

inline constexpr std::size_t maxInputBytes = 4 * 1024 * 1024;
inline constexpr const char* requestVersion = "mosaro-uninstall-2";

enum class Kind {
    application,
    link, // a link to the application of the move before it: both go, or neither
    data,
};

struct Move {
    Kind kind = Kind::data;
    std::string source;
    std::string destination;
};

struct Request {
    std::vector<Move> moves;
};

struct User {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
    std::string trash; // <home>/.local/share/Trash, or the one the launcher names
    // Where applications (and links to them) may be taken from: the system's
    // Applications folder, which only root may change, and the user's own.
    std::string systemApplications;
    std::string userApplications;
};

std::optional<Request> parseRequest(const std::string& input);

// The user the moves are for: PKEXEC_UID under pkexec, else the caller; its
// home from its password entry. Nothing else comes from the environment:
// only the build made for tests reads HOME and MOSARO_SYSTEM_ROOT.
std::optional<User> currentUser();

// The home Trash the launcher uses when its data folder is not the standard
// one (XDG_DATA_HOME): an absolute plain path ending in "/Trash". Whether it
// may be used is checked when it is opened, like every other path.
bool isHomeTrashPath(const std::string& path);

// One output line per move, in order.
std::vector<std::string> performMoves(const Request& request, const User& user);

} // namespace mosaro::uninstall_helper
