// MosaroUninstallHelper: moves applications and their data into a user's
// Trash with administrator rights, for the launcher's uninstaller. Started
// through pkexec; it reads NUL-terminated fields from standard input (a
// version tag, then kind, source and destination of each move) and prints
// "OK <i>" or "FAIL <i> <reason>" per move. "--home-trash <path>" names the
// home Trash the launcher itself uses when the user's data folder is not
// the standard one; it is used only when it passes the same checks.
//
// It trusts nothing it is given: the user comes from PKEXEC_UID (or is the
// caller when started directly) and its home from its password entry; every
// source must lie directly in one of its own fixed folders (the system's
// /Applications, which only root may change, the user's ~/Applications, or
// one of that user's Library data folders), every destination directly in
// the Trash of the source's file system (never a Trash at the top of the
// home's own file system), and no symbolic link may stand
// anywhere on the way (the home's own path is resolved once, so a link
// above it, such as /home leading to /data/home, is followed). A link to an application moves only together
// with it. Folders are opened one component at a time without following links, the move itself never replaces
// anything, and only folders and files with one name are handed to the user.

#include "uninstall/helper/HelperMoves.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    using namespace mosaro::uninstall_helper;
    std::string homeTrash;
    if (argc == 3 && std::string(argv[1]) == "--home-trash" && isHomeTrashPath(argv[2])) {
        homeTrash = argv[2];
    } else if (argc != 1) {
        std::fputs("malformed arguments\n", stderr);
        return 2;
    }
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
    User forUser = *user;
    if (!homeTrash.empty()) {
        forUser.trash = homeTrash;
    }
    for (const std::string& line : performMoves(*request, forUser)) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
