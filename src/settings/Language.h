#pragma once

// The eight interface languages, in the order every language list shows them.

#include <QString>

#include <vector>

namespace mosaro {

struct Language {
    QString code;
    QString name;
    QString nativeName;
    QString flag;

    static const std::vector<Language>& allLanguages();
};

} // namespace mosaro
