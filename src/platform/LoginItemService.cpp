/*
 * Has the program started at login through a desktop entry in the user's autostart folder. That
 * file is the only record: registering writes it, unregistering deletes it, and status() reads it
 * afresh on each call, so a change made by the desktop's own settings shows up. Writing and
 * checking both use execValue(), so an entry for another executable does not count as registered.
 * The shared instance sits in a mutex-guarded slot, filled on first use or replaced through
 * setMainAppService().
 */
#include "platform/LoginItemService.h"

#include "platform/Bundle.h"
#include "settings/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <mutex>

namespace mosaro {
namespace {

const QString domain = QStringLiteral("LoginItemService");
constexpr int cannotCreateFolder = 1;
constexpr int cannotWriteEntry = 2;
constexpr int cannotRemoveEntry = 3;

std::mutex sharedMutex;
// Hands out a reference to the slot itself, so callers must hold sharedMutex for as long as they
// use it.
std::shared_ptr<LoginItemService>& sharedSlot() {
    static std::shared_ptr<LoginItemService> slot;
    return slot;
}

// The identifier becomes part of a file name, and a slash in it could lead to another folder.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

QString ownExecutable() {
    // applicationFilePath() needs an application object; before one exists, the kernel's link to
    // the running executable is resolved instead.
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationFilePath();
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Key=value pairs of the [Desktop Entry] group, values as written.
QHash<QString, QString> desktopEntryKeys(const QByteArray& text) {
    QHash<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            // Any other header ends the group, so an Exec line in an action's group is not taken
            // for the main one.
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const auto equals = line.indexOf(QLatin1Char('='));
        // The first of duplicate keys wins and a line with nothing before the equals sign is
        // skipped. The split is at the first equals sign, so "Exec=a=b" keeps "a=b" as its value.
        if (inGroup && equals > 0 && !keys.contains(line.left(equals).trimmed())) {
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    return keys;
}

} // namespace

// The condition is evaluated before either branch, so the identifier is checked first and moved
// only if it passes.
LoginItemService::LoginItemService(QString bundleIdentifier, QString executablePath)
    : bundleIdentifier_(isPlainFileName(bundleIdentifier) ? std::move(bundleIdentifier)
                                                          : QString::fromLatin1(Bundle::defaultIdentifier)),
      executablePath_(std::move(executablePath)) {}

std::shared_ptr<LoginItemService> LoginItemService::mainAppService() {
    std::lock_guard lock(sharedMutex);
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<LoginItemService>(Bundle::main().identifierOrDefault(), ownExecutable());
    }
    return slot;
}

// Callers that already hold the old service keep it alive through their own pointer. After a null,
// the next mainAppService() builds the default one again.
void LoginItemService::setMainAppService(std::shared_ptr<LoginItemService> service) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(service);
}

QString LoginItemService::autostartFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) { // relative values are to be ignored
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return QDir::cleanPath(config + QStringLiteral("/autostart"));
}

QString LoginItemService::entryPath() const {
    return autostartFolder() + QLatin1Char('/') + bundleIdentifier_ + QStringLiteral(".desktop");
}

// Escapes in two layers, which a reader of the entry undoes in reverse. For a$b the first pass
// gives "a\$b" in quotes and the second doubles the backslash to "a\\$b"; a backslash in the path
// ends up as four.
QString LoginItemService::quoteExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // A percent sign starts a field code in Exec, so a literal one is doubled.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The Exec value is itself a string value, unescaped before the quoting.
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        default:
            value += c;
        }
    }
    return value;
}

// status() compares this whole string, so a changed option makes entries written earlier count as
// not registered.
QString LoginItemService::execValue() const {
    return quoteExecArgument(executablePath_) + QStringLiteral(" --hidden");
}

QString LoginItemService::entryText() const {
    // The placeholder is filled in a single pass, so percent signs within the path are not taken
    // for further placeholders.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Mosaro\n"
                          "Exec=%1\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue());
}

LoginItemService::Status LoginItemService::status() const {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return Status::notRegistered;
    }
    const auto keys = desktopEntryKeys(file.readAll());
    // Both sides are in escaped form, since desktopEntryKeys() leaves values as written;
    // unescaping there would break this comparison.
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") ||
        keys.value(QStringLiteral("Exec")) != execValue()) {
        return Status::notRegistered; // not an entry of ours
    }
    // The entry is ours but has been switched off. Absent keys read as empty strings and match
    // neither case, so they leave it enabled.
    if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
        keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false")) {
        return Status::requiresApproval;
    }
    return Status::enabled;
}

void LoginItemService::registerService() {
    const QString folder = autostartFolder();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        throw Error(domain, cannotCreateFolder,
                    QStringLiteral("Could not create the folder %1.").arg(folder));
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure leaves
    // the old entry intact. A switched-off entry is replaced whole and thereby enabled again.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly)) {
        throw Error(domain, cannotWriteEntry,
                    QStringLiteral("Could not write %1: %2").arg(entryPath(), file.errorString()));
    }
    file.write(entryText().toUtf8());
    // A failed write() is remembered and makes commit() fail, so this one check covers both.
    if (!file.commit()) {
        throw Error(domain, cannotWriteEntry,
                    QStringLiteral("Could not write %1: %2").arg(entryPath(), file.errorString()));
    }
}

void LoginItemService::unregisterService() {
    const QString path = entryPath();
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; isSymLink() catches that case, and
    // remove() then deletes the link itself. With nothing there, unregistering succeeds silently.
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    QFile file(path);
    if (!file.remove()) {
        throw Error(domain, cannotRemoveEntry,
                    QStringLiteral("Could not remove %1: %2").arg(path, file.errorString()));
    }
}

} // namespace mosaro
