#pragma once

// The string tables of the built bundle, read as the program reads them.

#include "settings/StringTable.h"

#include <QString>

namespace mosaro::test {

inline QString bundleResources() {
    return QStringLiteral(MOSARO_TEST_BUNDLE_PATH) + "/Contents/Resources";
}

// The text of key in the built table of a language; empty when missing.
inline QString tableText(const QString& code, const QString& key) {
    auto table = StringTable::load(bundleResources() + "/" + code + ".lproj/Localizable.strings");
    return table ? table->lookup(key) : QString();
}

} // namespace mosaro::test
