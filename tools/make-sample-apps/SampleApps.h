#pragma once

// Sample application bundles shaped like the ones on a Mac, for trying the
// launcher without one, for the end-to-end checks and for the benchmarks.
//
//   <root>/Applications, <root>/System/Applications, <home>/Applications
//     <Name>.app/Contents/Info.plist
//     <Name>.app/Contents/Resources/AppIcon.icns
//     <Name>.app/Contents/MacOS/<Name>   (sh: appends "<bundle id> <unix time>"
//                                         to $MOSARO_LAUNCH_LOG, then exits)
//
// Output depends on the options alone; writing again over an existing tree
// leaves the same tree.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace mosaro::tools {

struct SampleOptions {
    QString root;     // system root: Applications and System/Applications go here
    QString home;     // empty: no home Applications folder
    int count = 40;   // regular bundles, spread over the folders
    bool odd = false; // also the odd cases (links, hidden, nested, ...)
    bool icons = true;
};

// Folder a bundle is placed in.
enum class SampleFolder { Applications, SystemApplications, HomeApplications };

// What an odd bundle is there to show.
enum class SampleKind {
    Regular,
    BinaryPlist,    // Info.plist in binary form
    NoIdentifier,   // Info.plist without CFBundleIdentifier
    LinkTarget,     // the real bundle behind the Alias.app link, outside the folders
    Hidden,         // .Hidden.app
    Container,      // an ordinary bundle that holds the nested one
    Nested,         // a bundle inside another bundle's Contents
    InSubfolder,    // in a plain "Utilities" folder
    InsideNonBundle // in a "Tool.APP" folder, which is not a bundle
};

struct SampleBundle {
    QString name;     // file name without ".app"; also the display name
    QString path;     // absolute path of the .app folder
    QString bundleId; // what the executable logs; the plist lacks it for NoIdentifier
    QString executable;
    std::optional<QString> category;
    SampleKind kind = SampleKind::Regular;
    bool hasIcon = false;
};

struct SampleLink {
    QString path;   // the link itself
    QString target; // as stored in the link (relative)
};

struct SampleTree {
    std::vector<SampleBundle> bundles;
    std::vector<SampleLink> links;
    QStringList errors;

    bool ok() const { return errors.isEmpty(); }
    int count(SampleKind kind) const;
    // One line for people: what was written where.
    QString summary(const SampleOptions& options) const;
};

// The regular bundles' names for a count: a list of made-up but plausible
// names, then the same names numbered ("Pixel Studio 2").
QStringList sampleNames(int count);

// "com.example." followed by the name's letters and digits, lower case.
QString bundleIdFor(const QString& name);

// Real macOS category types the samples use.
QStringList sampleCategories();

// The default launch log: $MOSARO_LAUNCH_LOG, else
// ${TMPDIR:-/tmp}/mosaro-sample-launches.log (as the executables see it).
QString launchLogPath();

// Writes the tree. Icons need a QGuiApplication (fonts); without one they are
// left out and noted in errors.
SampleTree makeSampleApps(const SampleOptions& options);

} // namespace mosaro::tools
