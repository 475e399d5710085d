/*
 * Builds the list of interface languages on the first call and returns a reference to that same
 * vector on later calls, deriving each flag from a region code.
 */
#include "settings/Language.h"

namespace mosaro {
namespace {

// A flag emoji: the two regional-indicator symbols of a region code.
QString flagOf(const char* region) {
    QString flag;
    for (const char* c = region; *c; ++c) {
        // 'A' maps to 0x1F1E6, so "DE" gives 0x1F1E9 followed by 0x1F1EA. The region must be
        // upper-case ASCII letters. These code points don't fit in one QChar, hence the conversion
        // from UCS-4.
        flag += QString::fromUcs4(std::u32string(1, char32_t(0x1F1E6 + (*c - 'A'))).c_str(), 1);
    }
    return flag;
}

} // namespace

const std::vector<Language>& Language::allLanguages() {
    static const std::vector<Language> languages{
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English"), flagOf("US")},
        {QStringLiteral("de"), QStringLiteral("German"), QStringLiteral("Deutsch"), flagOf("DE")},
        {QStringLiteral("nl"), QStringLiteral("Dutch"), QStringLiteral("Nederlands"), flagOf("NL")},
        {QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("Français"), flagOf("FR")},
        {QStringLiteral("it"), QStringLiteral("Italian"), QStringLiteral("Italiano"), flagOf("IT")},
        {QStringLiteral("hu"), QStringLiteral("Hungarian"), QStringLiteral("Magyar"), flagOf("HU")},
        {QStringLiteral("ja"), QStringLiteral("Japanese"), QStringLiteral("日本語"), flagOf("JP")},
        {QStringLiteral("zh-Hans"), QStringLiteral("Simplified Chinese"), QStringLiteral("简体中文"),
         flagOf("CN")},
    };
    return languages;
}

} // namespace mosaro
