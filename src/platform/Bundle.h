#pragma once

// An application bundle on disk: Foo.app/Contents/Info.plist (XML or binary),
// Contents/Resources, Contents/MacOS/<CFBundleExecutable>.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace mosaro {

class OpenFolder;

class Bundle {
public:
    // A bundle for an existing folder; nothing for anything else. The folder
    // need not hold an Info.plist.
    static std::optional<Bundle> open(const QString& path);

    // The running program's bundle: the folder two levels above the
    // executable when it lies in ".../Contents/MacOS", else a bundle without
    // an Info.plist at the executable's folder.
    static const Bundle& main();
    // Tests point the main bundle at a built bundle (for its resources).
    static void setMainBundlePath(const QString& path);

    // Reads Contents/Info.plist; nothing when it is missing, unreadable or
    // not a dictionary at the top.
    static std::optional<QVariantMap> readInfoPlist(const QString& bundlePath);
    // The same for the bundle called name in an open folder, read relative to it.
    static std::optional<QVariantMap> readInfoPlist(const OpenFolder& folder, const QString& name);

    const QString& path() const { return path_; }
    const std::optional<QVariantMap>& infoDictionary() const { return info_; }
    // The value of a key when it is a string.
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QString> identifier() const;
    // The identifier, or the product's own default when there is none.
    QString identifierOrDefault() const;
    QString resourcesPath() const;
    // Path of Resources/<name>.<type> when it exists.
    std::optional<QString> pathForResource(const QString& name, const QString& type) const;
    // Path of Contents/MacOS/<CFBundleExecutable> when the key is set.
    std::optional<QString> executablePath() const;

    static constexpr const char* defaultIdentifier = MOSARO_BUNDLE_ID_DEFAULT;

private:
    // What was read of file, or nothing (logged once when the file is there).
    static std::optional<QVariantMap> infoPlist(const QString& file, const std::optional<QVariant>& parsed,
                                                const QString& error);

    QString path_;
    std::optional<QVariantMap> info_;
};

} // namespace mosaro
