#pragma once

// Starting this program when the user logs in: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<bundle id>.desktop ($HOME/.config when the
// variable is unset), that runs our own executable with "--hidden".
// Failures are thrown as mosaro::Error (domain "LoginItemService").

#include <QString>

#include <memory>

namespace mosaro {

class LoginItemService {
public:
    enum class Status {
        notRegistered = 0,
        enabled = 1,
        // The entry is there but the session was told not to start it
        // (Hidden=true, or the desktop's own switch turned off).
        requiresApproval = 2,
        notFound = 3,
    };

    // The entry for a program: whose bundle identifier names the file, and
    // whose executable it starts.
    LoginItemService(QString bundleIdentifier, QString executablePath);
    virtual ~LoginItemService() = default;

    // This program's own entry; tests install their own.
    static std::shared_ptr<LoginItemService> mainAppService();
    // nullptr puts this program's own entry back.
    static void setMainAppService(std::shared_ptr<LoginItemService> service);

    // Enabled when the entry exists, starts our executable as written by
    // registerService and is not switched off.
    virtual Status status() const;
    // Writes the entry (replacing whatever has its name), atomically.
    virtual void registerService();
    // Removes the entry; nothing to do when there is none.
    virtual void unregisterService();

    static QString autostartFolder();
    QString entryPath() const;
    // The whole file as registerService writes it.
    QString entryText() const;
    // The value of the Exec key: the quoted executable and "--hidden".
    QString execValue() const;

    // One argument of an Exec line: in double quotes, with '"', '`', '$' and
    // '\' escaped by a backslash and '%' doubled, then escaped as a string
    // value ('\' doubled, line breaks and tabs as \n, \r, \t).
    static QString quoteExecArgument(const QString& argument);

private:
    QString bundleIdentifier_;
    QString executablePath_;
};

} // namespace mosaro
