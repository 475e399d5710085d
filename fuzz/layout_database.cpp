// The layout database file found at start: open, integrity check, migrations
// and load, as the launcher does. A tree that loaded is saved, and what was
// saved must load back with the same rows.

#include "model/LaunchpadDB.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroModel.h"
#include "support/FuzzSupport.h"

using namespace mosaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    const QString path = fuzz::workFolder() + QStringLiteral("/db");
    fuzz::writeFile(path, fuzz::bytes(data, size));
    RootPtr tree;
    std::shared_ptr<LaunchpadDB> db;
    try {
        db = LaunchpadDB::open(path);
        if (!db->verifyIntegrity()) {
            fuzz::clearWorkFolder();
            return 0;
        }
        db->runMigrations();
        tree = db->loadTree();
        (void)db->skippedRows();
        db->persistRootSync(tree, false);
    } catch (const std::exception&) {
        db.reset();
        fuzz::clearWorkFolder();
        return 0;
    }
    const LaunchpadDB::TreeSnapshot saved = LaunchpadDB::snapshot(tree);
    RootPtr again;
    try {
        again = db->loadTree();
    } catch (const std::exception&) {
        fuzz::fail("a layout we saved does not load");
    }
    const LaunchpadDB::TreeSnapshot loaded = LaunchpadDB::snapshot(again);
    fuzz::check(loaded.rows.size() == saved.rows.size() && loaded.pageCount == saved.pageCount,
                "a saved layout loads back different");
    fuzz::check(MosaroModel::allApps(again).size() == MosaroModel::allApps(tree).size(),
                "a saved layout loads back with other applications");
    db.reset();
    MosaroModel::releaseTree(tree);
    MosaroModel::releaseTree(again);
    fuzz::clearWorkFolder();
    return 0;
}
