#include "model/LoadGridAction.h"

#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/MosaroState.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "views/overlays/ToastManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QUuid>

#include <cerrno>
#include <unistd.h>

namespace mosaro {
namespace {

Error asError(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e)) {
        return *error;
    }
    return sqliteError(e);
}

Error loadError(int code, const char* text) {
    return Error(QString::fromLatin1(LoadGridAction::errorDomain), code, QString::fromLatin1(text));
}

QString upperUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The text after the last dot of a file name; a leading dot starts no
// extension (".db" has none).
QString extensionOf(const QString& fileName) {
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

void runUnzip(const QString& archivePath, const QString& folder) {
    QProcess unzip;
    unzip.setProgram(QString::fromLatin1(LoadGridAction::unzipPath));
    // An absolute path never reads as an option.
    unzip.setArguments(
        {QStringLiteral("-j"), QFileInfo(archivePath).absoluteFilePath(), QStringLiteral("-d"), folder});
    // No questions: stdin is empty and there is no terminal to ask on.
    unzip.setStandardInputFile(QProcess::nullDevice());
    unzip.setStandardOutputFile(QProcess::nullDevice());
    unzip.setChildProcessModifier([] { ::setsid(); });
    unzip.start();
    if (!unzip.waitForStarted(-1)) {
        throw Error(QStringLiteral("NSPOSIXErrorDomain"), ENOENT,
                    QStringLiteral("Could not start ") + unzip.program() + QStringLiteral(": ") +
                        unzip.errorString());
    }
    unzip.waitForFinished(-1);
    if (unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0) {
        qCDebug(MosaroLogger::general(), "unzip ended with status %d: %s", unzip.exitCode(),
                unzip.readAllStandardError().trimmed().constData());
        throw loadError(1, "Failed to extract .lmy file");
    }
}

} // namespace

void showErrorAlert(const QString& title, const QString& informativeText) {
    Dialogs::showAlert({title, informativeText, Dialogs::Alert::Style::warning, {QStringLiteral("OK")}});
}

void LoadGridAction::run(MosaroState& state, ToastManager* toastManager) {
    Dialogs::FilePanel panel;
    panel.kind = Dialogs::FilePanel::Kind::open;
    panel.title = QStringLiteral("Load Grid File");
    panel.allowedExtensions = {QStringLiteral("mosa"), QStringLiteral("lmy")};
    loadGridFile(Dialogs::runFilePanel(panel), state, toastManager);
}

void LoadGridAction::loadGridFile(const std::optional<QString>& path, MosaroState& state,
                                  ToastManager* toastManager) {
    if (!path) {
        return;
    }
    qCInfo(MosaroLogger::general(), "Loading grid file: %s", qUtf8Printable(*path));
    state.stopBackgroundScanning();

    const QString fileName = QFileInfo(*path).fileName();
    // Compared as written: "LMY" is taken for a layout file.
    const bool isArchive = extensionOf(fileName) == QLatin1String("lmy");
    QString databasePath;
    QString cleanUpPath;
    try {
        if (isArchive) {
            databasePath = extractLmyArchive(*path);
            cleanUpPath = QFileInfo(databasePath).absolutePath();
        } else {
            databasePath = copyToTemp(*path);
            cleanUpPath = databasePath;
        }
        DatabaseCreator::validateDatabase(databasePath);
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::general(), "Failed to load grid file: %s",
                   qUtf8Printable(asError(e).description()));
        if (!cleanUpPath.isEmpty()) {
            cleanUpTemporaryFiles(cleanUpPath);
        }
        QPointer<MosaroState> self(&state);
        MainQueue::async([self] {
            if (self) {
                self->startBackgroundScanning();
            }
            showErrorAlert(localized("failed_to_load_grid"), localized("invalid_mosaro_file"));
        });
        return;
    }

    state.enterLoadingForImport();
    QPointer<ToastManager> toasts(toastManager);
    state.importDatabase(
        databasePath, isArchive, false,
        [toasts, fileName, cleanUpPath] {
            if (toasts) {
                toasts->show(Toast{QUuid::createUuid(), localizedFormat("grid_loaded_from_file", fileName),
                                   ToastType::success, 3.0});
            }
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

QString LoadGridAction::extractLmyArchive(const QString& archivePath) {
    const QString folder = QDir::tempPath() + QLatin1Char('/') + upperUuid();
    if (!QDir().mkpath(folder)) {
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 513, QStringLiteral("Could not create ") + folder);
    }
    try {
        runUnzip(archivePath, folder);
        const std::optional<QString> found = pickDatabase(unpackedFiles(folder));
        if (!found) {
            throw loadError(2, "No database file found in .lmy archive");
        }
        return folder + QLatin1Char('/') + *found;
    } catch (...) {
        QDir(folder).removeRecursively();
        throw;
    }
}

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

QString LoadGridAction::copyToTemp(const QString& filePath) {
    const QString target =
        QDir::tempPath() + QStringLiteral("/temp_load_") + upperUuid() + QStringLiteral(".mosa");
    qCDebug(MosaroLogger::general(), "Copying .mosa file to temp location: %s", qUtf8Printable(target));
    QFile source(filePath);
    if (!source.copy(target)) {
        QFile::remove(target);
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 512,
                    QStringLiteral("Could not copy ") + filePath + QStringLiteral(": ") +
                        source.errorString());
    }
    return target;
}

void LoadGridAction::cleanUpTemporaryFiles(const QString& path) {
    const QFileInfo info(path);
    bool removed = false;
    QString reason;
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
