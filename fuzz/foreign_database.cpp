// A layout database of another program taken over by an import: validated,
// copied clean and migrated beside the live file, then loaded. The source is
// only ever read.

#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroModel.h"
#include "support/FuzzSupport.h"

#include <QFileInfo>

using namespace mosaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size == 0) {
        return 0;
    }
    const bool clearBookmarks = data[0] & 1;
    const QByteArray source = fuzz::bytes(data + 1, size - 1);
    const QString sourcePath = fuzz::workFolder() + QStringLiteral("/Launchpad.db");
    const QString copyPath = fuzz::workFolder() + QStringLiteral("/db.new");
    fuzz::writeFile(sourcePath, source);
    try {
        DatabaseCreator::prepareImport(sourcePath, clearBookmarks, copyPath);
    } catch (const std::exception&) {
        fuzz::check(!QFileInfo::exists(copyPath), "a failed import left its copy");
    }
    if (QFileInfo::exists(copyPath)) {
        try {
            RootPtr tree = LaunchpadDB::open(copyPath)->loadTree();
            MosaroModel::releaseTree(tree);
        } catch (const std::exception&) {
        }
    }
    fuzz::check(fuzz::readFile(sourcePath) == source, "the import changed its source");
    fuzz::clearWorkFolder();
    return 0;
}
