/*
 * Writes a tree of small macOS-style application bundles to disk, each with an Info.plist, a shell
 * script as its executable and, if asked for, a drawn icon. makeSampleApps resolves the two base
 * folders, pairs generated names with the rows of a fixed table and hands each bundle to Writer.
 * Writer records finished bundles and links in the SampleTree and adds failures to its error list,
 * so one failure does not stop the run. The odd cases come last and go through the same Writer.
 * Names, identifiers and icon colours depend on the input alone, so repeated runs give the same
 * set. The launch script and launchLogPath work out the log's place separately and have to agree.
 */
#include "make-sample-apps/SampleApps.h"

#include "platform/PropertyList.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

namespace mosaro::tools {
namespace {

// One row of the table below. The name also determines the path, the identifier and the
// executable, so two rows with the same name and folder would write to the same bundle.
struct Entry {
    const char* name;
    SampleFolder folder;
    const char* category; // nullptr: none
};

// These strings go into the plist unchanged as LSApplicationCategoryType, and sampleCategories
// tells categories apart by their text.
constexpr const char* productivity = "public.app-category.productivity";
constexpr const char* developerTools = "public.app-category.developer-tools";
constexpr const char* games = "public.app-category.games";
constexpr const char* graphicsDesign = "public.app-category.graphics-design";
constexpr const char* entertainment = "public.app-category.entertainment";
constexpr const char* socialNetworking = "public.app-category.social-networking";
constexpr const char* finance = "public.app-category.finance";
constexpr const char* utilities = "public.app-category.utilities";
constexpr const char* education = "public.app-category.education";
constexpr const char* lifestyle = "public.app-category.lifestyle";
constexpr const char* healthFitness = "public.app-category.healthcare-fitness";
constexpr const char* photography = "public.app-category.photography";
constexpr const char* travel = "public.app-category.travel";
constexpr const char* business = "public.app-category.business";
constexpr const char* weather = "public.app-category.weather";
constexpr const char* music = "public.app-category.music";
constexpr const char* reference = "public.app-category.reference";
constexpr const char* news = "public.app-category.news";
constexpr const char* video = "public.app-category.video";

// Short names that keep each row of the table on one line.
constexpr auto System = SampleFolder::SystemApplications;
constexpr auto Apps = SampleFolder::Applications;
constexpr auto Home = SampleFolder::HomeApplications;

// Interleaved by folder so that even a short list touches all three.
constexpr std::array<Entry, 43> entries{{
    {"Calculator", System, utilities},
    {"Pixel Studio", Apps, graphicsDesign},
    {"Habit Log", Home, healthFitness},
    {"Notes", System, productivity},
    {"Ledger Book", Apps, finance},
    {"Terminal", System, developerTools},
    {"Code Forge", Apps, developerTools},
    {"Mail", System, productivity},
    {"Tile Quest", Apps, games},
    {"Recipe Box", Home, lifestyle},
    {"Calendar", System, productivity},
    {"Chatter Box", Apps, socialNetworking},
    {"Chess", System, games},
    {"Film Night", Apps, entertainment},
    {"Photo Booth", System, entertainment},
    {"Budget Wise", Apps, finance},
    {"Star Gazer", Home, education},
    {"Contacts", System, nullptr},
    {"Vector Draw", Apps, graphicsDesign},
    {"Reminders", System, productivity},
    {"Disk Doctor", Apps, utilities},
    {"Preview", System, photography},
    {"Star Racer", Apps, games},
    {"Flash Cards", Home, education},
    {"Clock", System, utilities},
    {"Word Smith", Apps, productivity},
    {"Maps", System, travel},
    {"Sheet Works", Apps, business},
    {"Weather", System, weather},
    {"Sound Mixer", Apps, music},
    {"Screen Ruler", Home, nullptr},
    {"Dictionary", System, reference},
    {"Slide Deck", Apps, productivity},
    {"Font Book", System, graphicsDesign},
    {"Stock Watch", Apps, finance},
    {"Stickies", System, nullptr},
    {"Puzzle Box", Apps, games},
    {"Clipboard Keeper", Home, utilities},
    {"Voice Memos", System, music},
    {"Mind Map", Apps, productivity},
    {"News Desk", Apps, news},
    {"Password Vault", Apps, nullptr},
    {"Video Cutter", Apps, video},
}};

// Opaque colours, picked by the hash of the name modulo the size of the array. Adding or removing
// one gives most names a different colour.
constexpr std::array<QRgb, 10> iconColours{0xff2f80ed, 0xffeb5757, 0xff27ae60, 0xfff2994a, 0xff9b51e0,
                                           0xff219ebc, 0xffe0a800, 0xff56606b, 0xffd6336c, 0xff0f9d8a};

// FNV-1a: stable across runs, unlike qHash.
std::uint32_t stableHash(const QString& text) {
    // Unsigned 32-bit arithmetic wraps around by definition, which the multiplication below relies
    // on.
    std::uint32_t hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        // Plain char may be signed. Without the cast, a byte of 0x80 or more would be
        // sign-extended and change the upper bits as well, so names outside ASCII would hash
        // differently from one platform to another.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
    return hash;
}

// Draws a rounded square with the first letter of the name. Text drawing needs a QGuiApplication,
// which writeIcon checks before it calls this.
QImage drawIcon(const QString& name) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the margin around the square has to be cleared
    // explicitly.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QColor base = QColor::fromRgba(iconColours[stableHash(name) % iconColours.size()]);
    // Leaves 24 pixels free on every side: 24 + 208 + 24 = 256.
    const QRectF square(24, 24, 208, 208);
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, base.lighter(130));
    gradient.setColorAt(1, base.darker(120));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(square, 46, 46);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the letter in proportion to the square whatever the screen
    // resolution.
    font.setPixelSize(130);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString letter = name.trimmed().left(1).toUpper();
    // A name that is empty or all blanks has no first letter and gets a question mark.
    painter.drawText(square, Qt::AlignCenter, letter.isEmpty() ? QStringLiteral("?") : letter);
    painter.end();
    return image;
}

// Expects base folders that are already resolved. With an empty home, the last case would give
// "/Applications", outside the sample tree, so makeSampleApps redirects such entries before it
// calls this.
QString folderPath(const SampleOptions& options, SampleFolder folder) {
    switch (folder) {
    case SampleFolder::Applications:
        return options.root + QStringLiteral("/Applications");
    case SampleFolder::SystemApplications:
        return options.root + QStringLiteral("/System/Applications");
    case SampleFolder::HomeApplications:
        return options.home + QStringLiteral("/Applications");
    }
    // Reached when no case matches.
    return options.root;
}

// Creates bundles and links and reports on them in the tree. It keeps references to the options
// and the tree, so both must outlive it.
class Writer {
public:
    Writer(const SampleOptions& options, SampleTree& tree) : options_(options), tree_(tree) {}

    // Writes the folders, the icon, the plist and then the executable. A failure in the folders,
    // plist or executable ends the method before the bundle is recorded, so tree_.bundles lists
    // complete bundles, though files written up to then stay on disk. A failed icon is not fatal:
    // the bundle goes on without one. The parameter is a copy because hasIcon is filled in here.
    void bundle(SampleBundle bundle, PropertyList::Format format = PropertyList::Format::Xml) {
        const QString contents = bundle.path + QStringLiteral("/Contents");
        if (!mkpath(contents + QStringLiteral("/MacOS")) ||
            !mkpath(contents + QStringLiteral("/Resources"))) {
            return;
        }
        const QString iconPath = contents + QStringLiteral("/Resources/AppIcon.icns");
        if (options_.icons) {
            // Comes before the plist because the plist names an icon file only if one was really
            // written.
            bundle.hasIcon = writeIcon(iconPath, bundle.name);
        } else if (QFileInfo::exists(iconPath)) {
            QFile::remove(iconPath); // left over from a run with icons
        }

        QVariantMap info{
            {QStringLiteral("CFBundleName"), bundle.name},
            {QStringLiteral("CFBundleDisplayName"), bundle.name},
            {QStringLiteral("CFBundleExecutable"), bundle.executable},
            {QStringLiteral("CFBundlePackageType"), QStringLiteral("APPL")},
            {QStringLiteral("CFBundleInfoDictionaryVersion"), QStringLiteral("6.0")},
            {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0")},
            {QStringLiteral("CFBundleVersion"), QStringLiteral("1")},
        };
        // The record and the launch script still carry the identifier for this kind; it is missing
        // from the plist alone.
        if (bundle.kind != SampleKind::NoIdentifier) {
            info.insert(QStringLiteral("CFBundleIdentifier"), bundle.bundleId);
        }
        if (bundle.category) {
            info.insert(QStringLiteral("LSApplicationCategoryType"), *bundle.category);
        }
        if (bundle.hasIcon) {
            info.insert(QStringLiteral("CFBundleIconFile"), QStringLiteral("AppIcon"));
        }
        const QString plistPath = contents + QStringLiteral("/Info.plist");
        QString error;
        if (!PropertyList::writeFile(plistPath, QVariant(info), format, &error)) {
            fail(QStringLiteral("cannot write %1: %2").arg(plistPath, error));
            return;
        }
        if (!writeExecutable(contents + QStringLiteral("/MacOS/") + bundle.executable, bundle)) {
            return;
        }
        // The last step, since the move leaves bundle without its contents.
        tree_.bundles.push_back(std::move(bundle));
    }

    // A relative symbolic link, replacing an earlier link of the same name.
    void link(const QString& linkPath, const QString& target) {
        const QFileInfo existing(linkPath);
        // Tested before exists(), because exists() follows the link and returns false when the
        // target is gone. A dangling link is thus replaced too, while a real file or folder is
        // left untouched and reported.
        if (existing.isSymLink()) {
            QFile::remove(linkPath);
        } else if (existing.exists()) {
            fail(QStringLiteral("%1 exists and is not a link").arg(linkPath));
            return;
        }
        if (!QFile::link(target, linkPath)) {
            fail(QStringLiteral("cannot link %1 to %2").arg(linkPath, target));
            return;
        }
        tree_.links.push_back({linkPath, target});
    }

    // Succeeds when the folder is already there, so a run over an existing tree works. It is
    // public because makeSampleApps also creates the base folders with it.
    bool mkpath(const QString& path) {
        if (!QDir().mkpath(path)) {
            fail(QStringLiteral("cannot create %1").arg(path));
            return false;
        }
        return true;
    }

private:
    void fail(const QString& message) { tree_.errors.append(message); }

    bool writeIcon(const QString& path, const QString& name) {
        // qobject_cast gives null both for a plain QCoreApplication and when there is no
        // application object at all.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // Reports the problem once per Writer; otherwise a list of 43 bundles would repeat the
            // same error 43 times.
            if (!warnedNoGui_) {
                fail(QStringLiteral("icons need a QGuiApplication; none written"));
                warnedNoGui_ = true;
            }
            return false;
        }
        // QSaveFile writes to a temporary file and replaces the target on commit, so a failure on
        // the way keeps an earlier icon intact.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
            return false;
        }
        // The icns format comes from a Qt image plugin. Where that is not installed, the write
        // below fails and ends up in the error list.
        QImageWriter writer(&file, "icns");
        if (!writer.write(drawIcon(name))) {
            file.cancelWriting();
            fail(QStringLiteral("cannot write %1: %2").arg(path, writer.errorString()));
            return false;
        }
        if (!file.commit()) {
            fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
            return false;
        }
        return true;
    }

    bool writeExecutable(const QString& path, const SampleBundle& bundle) {
        // Each launch appends one line with the identifier and the time in seconds. The ":-" form
        // treats an empty variable like an unset one, as launchLogPath does. The %s meant for date
        // survives because arg() replaces only a percent sign followed by a digit, and passing
        // both values in one call means that a marker within the name is not expanded again.
        const QString script =
            QStringLiteral("#!/bin/sh\n"
                           "# Sample application %1: notes that it was launched, then exits.\n"
                           "log=\"${MOSARO_LAUNCH_LOG:-${TMPDIR:-/tmp}/mosaro-sample-launches.log}\"\n"
                           "echo \"%2 $(date +%s)\" >> \"$log\"\n"
                           "exit 0\n")
                .arg(bundle.name, bundle.bundleId);
        QSaveFile file(path);
        // The steps run left to right and stop at the first failure; write() returns -1 on error.
        if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0 || !file.commit()) {
            fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
            return false;
        }
        // Equals mode 0755: the owner may write, everyone may read and run.
        constexpr auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        // Must follow the commit, since before it there is no new file under this name.
        if (!QFile::setPermissions(path, mode)) {
            fail(QStringLiteral("cannot make %1 executable").arg(path));
            return false;
        }
        return true;
    }

    const SampleOptions& options_;
    SampleTree& tree_;
    bool warnedNoGui_ = false;
};

// Fills in the description of a bundle without touching the disk. "Pixel Studio" in a folder gives
// "Pixel Studio.app" there, the identifier com.example.pixelstudio and an executable called "Pixel
// Studio", blank included. A null category leaves the optional unset, and the plist then has no
// category key.
SampleBundle sample(const QString& folder, const QString& name, const char* category,
                    SampleKind kind = SampleKind::Regular) {
    SampleBundle bundle;
    bundle.name = name;
    bundle.path = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    bundle.bundleId = bundleIdFor(name);
    bundle.executable = name;
    if (category) {
        bundle.category = QString::fromLatin1(category);
    }
    bundle.kind = kind;
    return bundle;
}

// Adds bundles that a scan for applications could stumble over. Each carries a kind other than
// Regular, which keeps them out of the regular count in the summary.
void writeOddCases(const SampleOptions& options, Writer& writer) {
    const QString apps = folderPath(options, SampleFolder::Applications);
    // The kind is just a label here; the format argument is what makes the plist binary, so the
    // two have to be given together.
    writer.bundle(sample(apps, QStringLiteral("Archive Viewer"), utilities, SampleKind::BinaryPlist),
                  PropertyList::Format::Binary);
    writer.bundle(sample(apps, QStringLiteral("No Identifier"), productivity, SampleKind::NoIdentifier));

    // Alias.app in Applications is a link to a bundle kept elsewhere.
    writer.bundle(
        sample(options.root + QStringLiteral("/Opt"), QStringLiteral("Real"), games, SampleKind::LinkTarget));
    // The target is relative to the folder that holds the link: from Applications,
    // "../Opt/Real.app" leads to the bundle written just above. The tree can therefore be moved as
    // a whole.
    writer.link(apps + QStringLiteral("/Alias.app"), QStringLiteral("../Opt/Real.app"));

    SampleBundle hidden = sample(apps, QStringLiteral("Hidden"), nullptr, SampleKind::Hidden);
    // Changes the path alone. The leading dot hides the folder, while the name, identifier and
    // executable stay without it.
    hidden.path = apps + QStringLiteral("/.Hidden.app");
    writer.bundle(hidden);

    // A suite with a helper bundle inside its Contents.
    writer.bundle(sample(apps, QStringLiteral("Office Suite"), business, SampleKind::Container));
    // Lies inside the suite written just before, so a search that descends into bundles would find
    // it.
    writer.bundle(sample(apps + QStringLiteral("/Office Suite.app/Contents/Helpers"),
                         QStringLiteral("Suite Helper"), nullptr, SampleKind::Nested));

    const QString utilityFolder = apps + QStringLiteral("/Utilities");
    writer.bundle(sample(utilityFolder, QStringLiteral("Disk Checker"), utilities, SampleKind::InSubfolder));
    writer.bundle(
        sample(utilityFolder, QStringLiteral("Activity Viewer"), utilities, SampleKind::InSubfolder));

    // Upper-case extension: a plain folder, which holds a bundle.
    writer.bundle(sample(apps + QStringLiteral("/Tool.APP"), QStringLiteral("Inner Tool"), developerTools,
                         SampleKind::InsideNonBundle));
}

} // namespace

int SampleTree::count(SampleKind kind) const {
    int n = 0;
    for (const SampleBundle& bundle : bundles) {
        n += bundle.kind == kind ? 1 : 0;
    }
    return n;
}

// Builds a one-line report. Bundles per folder are counted for the regular kind, icons over all
// bundles, and whatever is not regular counts as odd; the full set of odd cases reads "(+9 odd
// cases and 1 link)".
QString SampleTree::summary(const SampleOptions& options) const {
    // An ordered map lists the folders by path, so the line comes out the same on each run.
    std::map<QString, int> perFolder;
    int icons = 0;
    for (const SampleBundle& bundle : bundles) {
        if (bundle.kind == SampleKind::Regular) {
            ++perFolder[QFileInfo(bundle.path).absolutePath()];
        }
        icons += bundle.hasIcon ? 1 : 0;
    }
    QStringList folders;
    for (const auto& [folder, n] : perFolder) {
        // The folder is filled in last, so a percent sign in its path is not taken for a marker.
        folders.append(QStringLiteral("%1 in %2").arg(n).arg(folder));
    }
    const int regular = count(SampleKind::Regular);
    const int odd = int(bundles.size()) - regular;
    QString line = QStringLiteral("%1 sample applications").arg(regular);
    if (options.odd) {
        line += QStringLiteral(" (+%1 odd cases and %2 %3)")
                    .arg(odd)
                    .arg(links.size())
                    .arg(links.size() == 1 ? QStringLiteral("link") : QStringLiteral("links"));
    }
    line += QStringLiteral(", %1 with icons").arg(icons);
    if (!folders.isEmpty()) {
        line += QStringLiteral(": ") + folders.join(QStringLiteral(", "));
    }
    if (!errors.isEmpty()) {
        line += QStringLiteral("; %1 errors").arg(errors.size());
    }
    return line;
}

// Walks through the table and starts over with a number when it runs out. With 43 entries, index 0
// gives "Calculator", index 43 gives "Calculator 2" and index 86 gives "Calculator 3". A count of
// zero or less gives an empty list.
QStringList sampleNames(int count) {
    QStringList names;
    // reserve() must not be given a negative size.
    names.reserve(std::max(count, 0));
    const int listed = int(entries.size());
    for (int i = 0; i < count; ++i) {
        const QString base = QString::fromLatin1(entries[std::size_t(i % listed)].name);
        names.append(i < listed ? base : QStringLiteral("%1 %2").arg(base).arg(i / listed + 1));
    }
    return names;
}

// Keeps ASCII letters and digits, in lower case, and drops the rest. "Calculator 2" becomes
// com.example.calculator2, so numbered copies keep separate identifiers. Names that differ only in
// blanks, case or punctuation share one.
QString bundleIdFor(const QString& name) {
    QString id = QStringLiteral("com.example.");
    for (const QChar c : name) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            id.append(c.toLower());
        }
    }
    return id;
}

// Lists each category once, in the order of its first appearance in the table; rows without a
// category are passed over.
QStringList sampleCategories() {
    QStringList categories;
    for (const Entry& entry : entries) {
        if (entry.category && !categories.contains(QLatin1String(entry.category))) {
            categories.append(QString::fromLatin1(entry.category));
        }
    }
    return categories;
}

// Follows the same order as the launch script: MOSARO_LAUNCH_LOG, then TMPDIR, then /tmp. It reads
// the environment of this process, so the result fits a script that was started with the same
// variables.
QString launchLogPath() {
    const QString configured = qEnvironmentVariable("MOSARO_LAUNCH_LOG");
    if (!configured.isEmpty()) {
        return configured;
    }
    const QString tmp = qEnvironmentVariable("TMPDIR");
    return (tmp.isEmpty() ? QStringLiteral("/tmp") : tmp) + QStringLiteral("/mosaro-sample-launches.log");
}

// Does not throw for a failed file operation: the caller has to look at errors in the returned
// tree, which may be filled even though most bundles were written.
SampleTree makeSampleApps(const SampleOptions& options) {
    SampleTree tree;
    // With an empty root the paths would begin at "/Applications" and "/System/Applications", so
    // it stops before anything is written.
    if (options.root.isEmpty()) {
        tree.errors.append(QStringLiteral("no system root given"));
        return tree;
    }
    SampleOptions resolved = options;
    // Absolute paths keep the recorded bundles valid if the working directory changes later.
    resolved.root = QDir::cleanPath(QDir(options.root).absolutePath());
    // An empty home has to stay empty, as that is how the code below knows there is none. QDir
    // would turn an empty path into the current directory.
    if (!options.home.isEmpty()) {
        resolved.home = QDir::cleanPath(QDir(options.home).absolutePath());
    }
    Writer writer(resolved, tree);
    // The folders exist even when a count leaves one empty.
    writer.mkpath(folderPath(resolved, SampleFolder::Applications));
    writer.mkpath(folderPath(resolved, SampleFolder::SystemApplications));
    if (!resolved.home.isEmpty()) {
        writer.mkpath(folderPath(resolved, SampleFolder::HomeApplications));
    }

    const QStringList names = sampleNames(options.count);
    // Leaves room for the odd cases as well.
    tree.bundles.reserve(std::size_t(names.size()) + 10);
    for (int i = 0; i < names.size(); ++i) {
        // Uses the same index modulo the table size as sampleNames, so a repeated name keeps the
        // folder and category of its row: index 45 is "Habit Log 2" and takes both from entry 2.
        const Entry& entry = entries[std::size_t(i) % entries.size()];
        SampleFolder folder = entry.folder;
        // Without a home folder these entries move to Applications, so the requested number of
        // bundles is still written.
        if (folder == SampleFolder::HomeApplications && resolved.home.isEmpty()) {
            folder = SampleFolder::Applications;
        }
        writer.bundle(sample(folderPath(resolved, folder), names[i], entry.category));
    }
    if (options.odd) {
        writeOddCases(resolved, writer);
    }
    return tree;
}

} // namespace mosaro::tools
