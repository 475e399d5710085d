// MosaroUninstallHelper: moves applications and their data into a user's
// Trash with administrator rights, for the launcher's uninstaller. Started
// through pkexec; it reads NUL-terminated fields from standard input (a
// version tag, then kind, source and destination of each move) and prints
// "OK <i>" or "FAIL <i> <reason>" per move.
//
// It trusts nothing it is given: the user comes from PKEXEC_UID (or is the
// caller when started directly) and its home from its password entry; every
// source must lie directly in one of its own fixed folders (the system's
// /Applications, which only root may change, the user's ~/Applications, or
// one of that user's Library data folders), every destination directly in
// the Trash of the source's file system, and no symbolic link may stand
// anywhere on the way. A link to an application moves only together with
// it. Folders are opened one component at a time without following links,
// the move itself never replaces anything, and only folders and files with
// one name are handed to the user.

#include "uninstall/helper/HelperMoves.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main() {
    using namespace mosaro::uninstall_helper;
    std::string input;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0) {
            std::perror("read");
            return 2;
        }
        if (n == 0) {
            break;
        }
        input.append(buffer, std::size_t(n));
        if (input.size() > maxInputBytes) {
            std::fputs("input too large\n", stderr);
            return 2;
        }
    }
    const auto request = parseRequest(input);
    if (!request) {
        std::fputs("malformed request\n", stderr);
        return 2;
    }
    const auto user = currentUser();
    if (!user) {
        std::fputs("unknown user\n", stderr);
        return 2;
    }
    for (const std::string& line : performMoves(*request, *user)) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
