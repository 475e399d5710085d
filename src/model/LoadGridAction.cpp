/*
 * Brings a layout file picked by the user into the app. The file is copied or unpacked into a
 * private temporary folder and validated on a background queue, then control returns to the main
 * queue, where the state imports the result. Size and time limits are read once at the start and
 * hold for the whole load. Each way out has to remove the temporary files, and an undecided AI
 * change is checked for both before the work and again before the import.
 */
#include "model/LoadGridAction.h"

#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/MosaroState.h"
#include "platform/BoundedProcess.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/Folders.h"
#include "platform/RegularFile.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "views/overlays/ToastManager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace mosaro {
namespace {

// Codes used in this domain: 1 for a failed unpacking, 2 for an archive without a database, 4 for
// a timeout. Code 3, for too much data, is built in tooLarge because its text carries the limit.
Error loadError(int code, const char* text) {
    return Error(QString::fromLatin1(LoadGridAction::errorDomain), code, QString::fromLatin1(text));
}

// The text after the last dot of a file name; a leading dot starts no
// extension (".db" has none).
QString extensionOf(const QString& fileName) {
    // "grid.v2.lmy" gives "lmy", while "db" has no dot and gives an empty string.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}

// Regular files unpacked straight into folder, by name. Links, folders and
// anything that resolves elsewhere are left out.
QStringList unpackedFiles(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) {
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 260, QStringLiteral("Could not list ") + folder);
    }
    // The folder's own path may lead through links, so both sides of the comparison below are
    // resolved first.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    QStringList files;
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QFileInfo info(dir.filePath(name));
        if (info.isSymLink() || !info.isFile()) {
            continue;
        }
        if (QFileInfo(info.canonicalFilePath()).absolutePath() != canonicalFolder) {
            continue;
        }
        files << name;
    }
    return files;
}

std::mutex limitsMutex;
// Callers must hold limitsMutex while they use the reference.
LoadGridAction::ArchiveLimits& limitsSlot() {
    static LoadGridAction::ArchiveLimits limits;
    return limits;
}

Error tooLarge(qint64 maxTotalBytes) {
    return Error(QString::fromLatin1(LoadGridAction::errorDomain), 3,
                 QStringLiteral("The .lmy archive unpacks to more than %1 bytes").arg(maxTotalBytes));
}

// Bytes of the files unpacked into folder so far.
qint64 unpackedBytes(const QString& folder) {
    qint64 total = 0;
    // Does not go into subfolders, which fits the -j option in runUnzip: it puts every file
    // straight into the folder. Links are left out so that the size of their target is not
    // counted.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        total += entry.size();
    }
    return total;
}

// Both unzip runs draw on one deadline: with 30 seconds allowed and 2 spent on the listing, the
// unpacking gets 28. A failed start and a timeout become exceptions here; any other failure is
// left in the result, so callers must check succeeded().
BoundedProcess::Result runUnzipWithin(const QStringList& arguments, const QDeadlineTimer& deadline,
                                      const BoundedProcess::Limits& base) {
    BoundedProcess::Limits limits = base;
    limits.timeLimitMs = int(std::max<qint64>(deadline.remainingTime(), 0));
    const BoundedProcess::Result result =
        BoundedProcess::run(QString::fromLatin1(LoadGridAction::unzipPath), arguments, limits);
    if (result.outcome == BoundedProcess::Result::Outcome::failedToStart) {
        throw Error(QStringLiteral("NSPOSIXErrorDomain"), ENOENT,
                    QStringLiteral("Could not start ") + QString::fromLatin1(LoadGridAction::unzipPath) +
                        QStringLiteral(": ") + result.errorString);
    }
    if (result.outcome == BoundedProcess::Result::Outcome::timedOut) {
        throw loadError(4, "Timed out extracting .lmy file");
    }
    return result;
}

// What unzip printed goes to the debug log only; the thrown error keeps a fixed text.
[[noreturn]] void failedUnzip(const BoundedProcess::Result& result) {
    qCDebug(MosaroLogger::general(), "unzip ended with status %d: %s", result.exitCode,
            result.standardError.trimmed().constData());
    throw loadError(1, "Failed to extract .lmy file");
}

// What the archive says it holds, unpacked; checked before anything is written.
void checkListedSize(const QString& archive, const QDeadlineTimer& deadline,
                     const LoadGridAction::ArchiveLimits& limits) {
    // -Zt prints only the totals line, such as "3 files, 5000 bytes uncompressed, 1200 bytes
    // compressed: 76.0%", from which the pattern takes 5000.
    const BoundedProcess::Result listing = runUnzipWithin({QStringLiteral("-Zt"), archive}, deadline, {});
    if (!listing.succeeded()) {
        failedUnzip(listing);
    }
    static const QRegularExpression total(QStringLiteral("(\\d+) bytes uncompressed"));
    const QRegularExpressionMatch match = total.match(QString::fromLocal8Bit(listing.standardOutput));
    bool ok = false;
    // toLongLong clears ok when the number does not fit into 64 bits. A missing or oversized total
    // therefore counts as a failed listing, not as a size of 0.
    const qint64 listed = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
    if (!ok) {
        failedUnzip(listing);
    }
    if (listed > limits.maxTotalBytes) {
        qCDebug(MosaroLogger::general(), "The .lmy archive lists %lld bytes", static_cast<long long>(listed));
        throw tooLarge(limits.maxTotalBytes);
    }
}

void runUnzip(const QString& archivePath, const QString& folder,
              const LoadGridAction::ArchiveLimits& limits) {
    // Started before the listing, so the time limit covers both runs together.
    const QDeadlineTimer deadline(limits.timeLimitMs);
    // An absolute path never reads as an option.
    const QString archive = QFileInfo(archivePath).absoluteFilePath();
    checkListedSize(archive, deadline, limits);
    // The listing may lie: the files are measured while they are written, and
    // no single one may pass the limit.
    bool overgrown = false;
    BoundedProcess::Limits bounds;
    // One byte more than allowed, so that a file cut off there still shows as too large. With a
    // limit of 1000 a file can reach 1001, which the check below reports; a file of exactly 1000
    // passes.
    bounds.maxFileBytes = limits.maxTotalBytes + 1;
    bounds.keepGoing = [&] {
        overgrown = unpackedBytes(folder) > limits.maxTotalBytes;
        return !overgrown;
    };
    const BoundedProcess::Result result =
        runUnzipWithin({QStringLiteral("-j"), archive, QStringLiteral("-d"), folder}, deadline, bounds);
    // Measured once more because files may have grown since the last call of keepGoing. This comes
    // before the exit status: a run stopped for its size may also count as failed, and the size is
    // the more telling error.
    if (overgrown || unpackedBytes(folder) > limits.maxTotalBytes) {
        throw tooLarge(limits.maxTotalBytes);
    }
    if (!result.succeeded()) {
        failedUnzip(result);
    }
}

} // namespace

void showErrorAlert(const QString& title, const QString& informativeText) {
    Dialogs::showAlert({title, informativeText, Dialogs::Alert::Style::warning, {QStringLiteral("OK")}});
}

LoadGridAction::ArchiveLimits LoadGridAction::archiveLimits() {
    std::lock_guard lock(limitsMutex);
    return limitsSlot();
}

// Affects loads started later; one already running keeps the copy it took.
void LoadGridAction::setArchiveLimits(const ArchiveLimits& limits) {
    std::lock_guard lock(limitsMutex);
    limitsSlot() = limits;
}

// The result says whether a file was chosen, not whether it was loaded: the load goes on in the
// background after this returns.
bool LoadGridAction::run(MosaroState& state, ToastManager* toastManager) {
    // Not even the panel while an AI change waits: its layout would replace
    // the one the change belongs to.
    if (state.refusesWhileAIChangeWaits("Loading a layout file")) {
        return false;
    }
    Dialogs::FilePanel panel;
    panel.kind = Dialogs::FilePanel::Kind::open;
    panel.title = QStringLiteral("Load Grid File");
    panel.allowedExtensions = {QStringLiteral("mosa"), QStringLiteral("lmy")};
    const std::optional<QString> chosen = Dialogs::runFilePanel(panel);
    // A cancelled panel passes an empty path, which loadGridFile ignores.
    loadGridFile(chosen, state, toastManager);
    return chosen.has_value();
}

void LoadGridAction::loadGridFile(const std::optional<QString>& path, MosaroState& state,
                                  ToastManager* toastManager) {
    // Asked again here because this can be called without run, and a change may have begun to wait
    // while the panel was open.
    if (!path || state.refusesWhileAIChangeWaits("Loading a layout file")) {
        return;
    }
    qCInfo(MosaroLogger::general(), "Loading grid file: %s", qUtf8Printable(*path));
    // The failure path below starts the scan again.
    state.stopBackgroundScanning();

    const QString fileName = QFileInfo(*path).fileName();
    // Compared as written: "LMY" is taken for a layout file.
    const bool isArchive = extensionOf(fileName) == QLatin1String("lmy");
    // Either object may be destroyed while the file is read. The background part only carries
    // these pointers along; they are looked into on the main queue.
    QPointer<MosaroState> self(&state);
    QPointer<ToastManager> toasts(toastManager);
    const QString chosen = *path;
    const ArchiveLimits limits = archiveLimits();
    // Copying or unpacking may take a while: the window stays live meanwhile.
    GlobalQueue::async(
        [self, toasts, chosen, fileName, isArchive, limits] {
            QString databasePath;
            QString cleanUpPath;
            std::optional<Error> failure;
            try {
                if (isArchive) {
                    databasePath = extractLmyArchive(chosen, limits);
                    // An archive has a folder of its own, which goes as a whole; a plain file has
                    // only its copy. The path is set before validation, so a file that fails it is
                    // still removed. If extraction throws, the path stays empty, as
                    // extractLmyArchive removes its folder itself.
                    cleanUpPath = QFileInfo(databasePath).absolutePath();
                } else {
                    databasePath = copyToTemp(chosen, limits.maxTotalBytes);
                    cleanUpPath = databasePath;
                }
                DatabaseCreator::validateDatabase(databasePath);
            } catch (const std::exception& e) {
                failure = sqliteError(e);
            }
            MainQueue::async([self, toasts, fileName, isArchive, databasePath, cleanUpPath, failure] {
                if (failure || !self) {
                    if (failure) {
                        qCCritical(MosaroLogger::general(), "Failed to load grid file: %s",
                                   qUtf8Printable(failure->description()));
                    }
                    // The files go even when the state no longer exists; the messages and the
                    // restart of the scan need it and are skipped then.
                    if (!cleanUpPath.isEmpty()) {
                        cleanUpTemporaryFiles(cleanUpPath);
                    }
                    if (self) {
                        if (failure) {
                            self->showLoadFailure(*failure);
                        }
                        self->startBackgroundScanning();
                        showErrorAlert(localized("failed_to_load_grid"), localized("invalid_mosaro_file"));
                    }
                    return;
                }
                startImport(*self, databasePath, cleanUpPath, fileName, isArchive, toasts);
            });
        },
        QualityOfService::UserInitiated);
}

// Runs on the main queue and takes over the temporary files: from here on, the refusal below or
// one of the import callbacks has to remove them.
void LoadGridAction::startImport(MosaroState& state, const QString& databasePath, const QString& cleanUpPath,
                                 const QString& fileName, bool isArchive, QPointer<ToastManager> toasts) {
    // A change that began to wait while the file was read.
    if (state.refusesWhileAIChangeWaits("Loading a layout file")) {
        if (!cleanUpPath.isEmpty()) {
            cleanUpTemporaryFiles(cleanUpPath);
        }
        return;
    }
    state.enterLoadingForImport();
    state.importDatabase(
        databasePath, isArchive, false,
        [toasts, fileName, cleanUpPath] {
            if (toasts) {
                toasts->show(Toast{QUuid::createUuid(), localizedFormat("grid_loaded_from_file", fileName),
                                   ToastType::success, 3.0, fileName});
            }
            // After a success the files stay for a delay of 5.0 and are then removed on a
            // background queue. A failed import removes them at once.
            Dispatch::clock().schedule(5.0, [cleanUpPath] {
                GlobalQueue::async([cleanUpPath] { cleanUpTemporaryFiles(cleanUpPath); },
                                   QualityOfService::Default);
            });
        },
        [cleanUpPath](const Error& error) {
            qCCritical(MosaroLogger::general(), "Failed to load grid file: %s",
                       qUtf8Printable(error.description()));
            cleanUpTemporaryFiles(cleanUpPath);
            showErrorAlert(localized("failed_to_load_grid"), localized("invalid_mosaro_file"));
        });
}

// Only builds the path. removeLeftoverTemporaryFiles relies on this to look for the folder without
// creating it.
QString LoadGridAction::temporaryFolderPath() {
    return Folders::userCaches() + QLatin1Char('/') + Bundle::main().identifierOrDefault() +
           QStringLiteral("/LayoutFilesBeingLoaded");
}

QString LoadGridAction::temporaryFolder() {
    const QString folder = temporaryFolderPath();
    // The result is not checked, because the lstat below fails if the folder is not there.
    QDir().mkpath(folder);
    const QByteArray native = QFile::encodeName(folder);
    // lstat does not follow links, so a link standing in the folder's place is not taken for a
    // directory and is refused. The mode is changed only when it is not already 0700.
    struct stat info {};
    // Ours, a real folder, and closed to everyone else before anything goes in.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)) {
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 513,
                    QStringLiteral("Could not prepare the private folder ") + folder);
    }
    return folder;
}

// Deletes the whole folder, so it must not run while a load is using it. temporaryFolder creates
// it again when next needed.
void LoadGridAction::removeLeftoverTemporaryFiles() {
    const QString folder = temporaryFolderPath();
    if (QFileInfo(folder).isDir() &&
        !QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        qCInfo(MosaroLogger::general(), "Removing copies of layout files left from an earlier run");
        cleanUpTemporaryFiles(folder);
    }
}

QString LoadGridAction::extractLmyArchive(const QString& archivePath) {
    return extractLmyArchive(archivePath, archiveLimits());
}

QString LoadGridAction::upperUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString LoadGridAction::extractLmyArchive(const QString& archivePath, const ArchiveLimits& limits) {
    // A fresh folder for each archive, so equal file names from two loads cannot meet and the
    // folder can be removed as one.
    const QString folder = temporaryFolder() + QLatin1Char('/') + upperUuid();
    if (!QDir().mkpath(folder)) {
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 513, QStringLiteral("Could not create ") + folder);
    }
    try {
        runUnzip(archivePath, folder, limits);
        const std::optional<QString> found = pickDatabase(unpackedFiles(folder));
        if (!found) {
            throw loadError(2, "No database file found in .lmy archive");
        }
        // The database stays in the folder made here. The caller takes that folder from the path
        // and has to remove it.
        return folder + QLatin1Char('/') + *found;
    } catch (...) {
        // The caller learns no path when this throws, so a half-filled folder has to go now.
        QDir(folder).removeRecursively();
        throw;
    }
}

// Three passes, so a stronger rule beats an earlier name. From "a_launchpad.txt", "b.db" and "db"
// the last is picked; without it, "b.db". Within a pass the first name wins, and unpackedFiles
// supplies them sorted.
std::optional<QString> LoadGridAction::pickDatabase(const QStringList& names) {
    for (const QString& name : names) {
        if (name == QLatin1String("db")) {
            return name;
        }
    }
    for (const QString& name : names) {
        if (extensionOf(name) == QLatin1String("db") || name == QLatin1String("database")) {
            return name;
        }
    }
    for (const QString& name : names) {
        if (name.contains(QLatin1String("launchpad"), Qt::CaseSensitive)) {
            return name;
        }
    }
    return std::nullopt;
}

// The same byte limit as for an unpacked archive applies, passed in by loadGridFile. The unique
// name keeps two loads from writing to one file.
QString LoadGridAction::copyToTemp(const QString& filePath, qint64 maxBytes) {
    const QString target =
        temporaryFolder() + QStringLiteral("/temp_load_") + upperUuid() + QStringLiteral(".mosa");
    qCDebug(MosaroLogger::general(), "Copying .mosa file to temp location: %s", qUtf8Printable(target));
    // Only a regular file of bounded size: a FIFO or a device chosen in the
    // panel would otherwise block this queue or fill the disk.
    QString reason;
    if (!RegularFile::copy(filePath, target, maxBytes, &reason)) {
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 512,
                    QStringLiteral("Could not copy ") + filePath + QStringLiteral(": ") + reason);
    }
    return target;
}

// Takes a single file or a whole folder. A failure is only logged, so it can be called from error
// paths without hiding the first error.
void LoadGridAction::cleanUpTemporaryFiles(const QString& path) {
    const QFileInfo info(path);
    bool removed = false;
    QString reason;
    // A link to a folder is not emptied: it goes to the next branch, which removes the link and
    // leaves its target alone. That branch asks for isSymLink as well, because exists() is false
    // for a link whose target is gone.
    if (info.isDir() && !info.isSymLink()) {
        removed = QDir(path).removeRecursively();
        reason = QStringLiteral("could not remove every item in the folder");
    } else if (info.exists() || info.isSymLink()) {
        QFile file(path);
        removed = file.remove();
        reason = file.errorString();
    } else {
        reason = QStringLiteral("No such file or directory");
    }
    if (removed) {
        qCDebug(MosaroLogger::general(), "[LoadGridAction] Cleaned up temporary files at: %s",
                qUtf8Printable(path));
    } else {
        qCCritical(MosaroLogger::general(), "Failed to clean up temporary files at %s: %s",
                   qUtf8Printable(path), qUtf8Printable(reason));
    }
}

} // namespace mosaro
