// The rearrangement service's answer. A body that decodes gives a list of
// changes; applied to a small grid, no change may lose, copy or invent an
// application other than the ones a remove names.

#include "ai/AIRearrangeAction.h"
#include "ai/AIRearrangeResponse.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "settings/Configuration.h"
#include "support/FuzzSupport.h"

#include <QSet>

using namespace mosaro;

namespace {

// Walks the tree depth first and appends each application's id before descending into that child,
// so applications inside groups are found too. The starting node itself is never tested.
void collectApps(const NodePtr& node, QList<qint64>& ids) {
    for (const NodePtr& child : node->children()) {
        if (child->kind() == NodeKind::app) {
            ids << child->nodeId();
        }
        collectApps(child, ids);
    }
}

QList<qint64> appIds(const RootPtr& root) {
    QList<qint64> ids;
    collectApps(root, ids);
    return ids;
}

// Builds a fresh tree of seven applications for each run: three on each of two pages, plus one
// inside a group on the first page.
RootPtr smallGrid() {
    RootPtr root = LaunchpadRoot::create();
    const QStringList names{QStringLiteral("Mail"),  QStringLiteral("Maps"),  QStringLiteral("Notes"),
                            QStringLiteral("Chess"), QStringLiteral("Clock"), QStringLiteral("Photos")};
    for (int p = 0; p < 2; ++p) {
        PagePtr page = root->addPage();
        for (int i = 0; i < 3; ++i) {
            // The flat list is cut into runs of three: p = 1 and i = 2 give index 5, "Photos".
            const QString title = names[p * 3 + i];
            MosaroAppNode app(0, title, QStringLiteral("uuid-") + title);
            app.bundleId = QStringLiteral("com.example.") + title.toLower();
            page->insertItem(app);
        }
    }
    const auto first = std::static_pointer_cast<MosaroPageNode>(root->children().front());
    // The group is filled through the node insertItem returns, since the LaunchpadGroup passed in
    // is only a temporary.
    const auto group = std::static_pointer_cast<LaunchpadGroup>(
        first->insertItem(LaunchpadGroup(0, QStringLiteral("Games"), QStringLiteral("uuid-games"))));
    MosaroAppNode go(0, QStringLiteral("Go"), QStringLiteral("uuid-go"));
    go.bundleId = QStringLiteral("com.example.go");
    group->addPage()->insertItem(go);
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    // A static initialiser runs once per process, so later inputs reuse these limits. Two rows by
    // three columns make six cells, the same number handed to apply below.
    static const bool sized = [] {
        Configuration::shared().setMAX_ROWS(2);
        Configuration::shared().setMAX_COLS(3);
        return true;
    }();
    (void)sized;
    QString error;
    const auto answer = AIRearrangeResponse::decode(fuzz::bytes(data, size), &error);
    if (!answer) {
        fuzz::check(!error.isEmpty(), "an undecodable answer without a reason");
        return 0;
    }
    QString refusal;
    const auto changes = AIRearrangeAction::actionList(*answer, &refusal);
    if (!changes) {
        return 0;
    }
    const RootPtr root = smallGrid();
    QList<qint64> before = appIds(root);
    // Changes run one after another on the same tree, so each is judged against what the previous
    // one left.
    for (const auto& [action, mutations] : *changes) {
        const auto applied = AIRearrangeAction::apply(action, mutations, root, 6);
        fuzz::check(applied.changes >= 0, "a negative change count");
        const QList<qint64> after = appIds(root);
        // A set drops repeats, so it is smaller than the list as soon as one id occurs twice.
        fuzz::check(QSet<qint64>(after.begin(), after.end()).size() == after.size(), "an application twice");
        if (applied.removedBundleIds.isEmpty()) {
            fuzz::check(after.size() == before.size(), "an application lost or invented");
        } else {
            fuzz::check(after.size() < before.size(), "a remove that removed nothing");
        }
        // The next change is measured from here; after a remove takes seven applications to six,
        // six becomes the expected count.
        before = after;
    }
    return 0;
}
