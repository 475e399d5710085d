// A layout file the user chose: a ".mosa" (a layout database) is copied into
// the private folder, a ".lmy" (a zip archive of Launchpad's database) is
// unpacked there within limits; either is then imported and loaded. The
// first byte picks the kind. The chosen file is only ever read.

#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadRoot.h"
#include "model/LoadGridAction.h"
#include "model/MosaroModel.h"
#include "support/FuzzSupport.h"

#include <QDir>

using namespace mosaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size == 0) {
        return 0;
    }
    const bool archive = data[0] & 1;
    const QByteArray chosen = fuzz::bytes(data + 1, size - 1);
    const QString chosenPath =
        fuzz::workFolder() + (archive ? QStringLiteral("/Layout.lmy") : QStringLiteral("/Layout.mosa"));
    fuzz::writeFile(chosenPath, chosen);
    const QString copyPath = fuzz::workFolder() + QStringLiteral("/db.new");
    const QString privateFolder = LoadGridAction::temporaryFolder();
    QString database;
    try {
        if (archive) {
            LoadGridAction::ArchiveLimits limits;
            limits.maxTotalBytes = 16 * 1024 * 1024;
            limits.timeLimitMs = 10000;
            database = LoadGridAction::extractLmyArchive(chosenPath, limits);
        } else {
            database = LoadGridAction::copyToTemp(chosenPath);
        }
    } catch (const std::exception&) {
        fuzz::check(QDir(privateFolder)
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                    "a failed unpacking left files behind");
    }
    if (!database.isEmpty()) {
        try {
            DatabaseCreator::prepareImport(database, true, copyPath);
            RootPtr tree = LaunchpadDB::open(copyPath)->loadTree();
            MosaroModel::releaseTree(tree);
        } catch (const std::exception&) {
        }
    }
    LoadGridAction::cleanUpTemporaryFiles(privateFolder);
    fuzz::check(fuzz::readFile(chosenPath) == chosen, "the load changed the chosen file");
    fuzz::clearWorkFolder();
    return 0;
}
