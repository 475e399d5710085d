#pragma once

// One application bundle found on disk. Equality and hashing use the bundle
// identifier alone.

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>

namespace mosaro {

struct OsxApp {
    QString title;
    QString bundleId;
    double modDate = 0;
    std::optional<QString> customPath;
    std::optional<QString> category;

    friend bool operator==(const OsxApp& a, const OsxApp& b) { return a.bundleId == b.bundleId; }
};

inline size_t qHash(const OsxApp& app, size_t seed = 0) {
    return qHash(app.bundleId, seed);
}

} // namespace mosaro

template <> struct std::hash<mosaro::OsxApp> {
    size_t operator()(const mosaro::OsxApp& app) const noexcept { return qHash(app.bundleId); }
};
