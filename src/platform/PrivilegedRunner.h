#pragma once

// Runs the bundled uninstall helper program with administrator rights
// through pkexec: the program path and its arguments go to pkexec as an
// argument list and the operations as NUL-separated standard input; no shell
// and no command line is ever built from them. Tests install a runner that
// starts the helper directly.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace mosaro {

struct PrivilegedRunResult {
    QString output;                          // the helper's standard output
    std::optional<QString> errorDescription; // why the run as a whole failed
};

class PrivilegedRunner {
public:
    virtual ~PrivilegedRunner() = default;

    static std::shared_ptr<PrivilegedRunner> shared();
    // nullptr puts the pkexec runner back.
    static void setShared(std::shared_ptr<PrivilegedRunner> runner);

    // Blocks until the program ends; call it off the main thread.
    virtual PrivilegedRunResult run(const QString& program, const QStringList& arguments,
                                    const QByteArray& input);

    // The command that runs program with administrator rights: pkexec, or
    // what MOSARO_PKEXEC names.
    static QString elevationCommand();
    // The outcome of a finished run: a refused or cancelled authorisation
    // (pkexec's 126 and 127) or a failed start fails the whole run; the
    // output is otherwise taken as it is.
    static PrivilegedRunResult interpret(bool started, int exitCode, const QByteArray& output,
                                         const QByteArray& errorOutput);
};

} // namespace mosaro
