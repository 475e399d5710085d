// The user-defaults file as found at start. A file that cannot be read is
// moved aside whole; one that can keeps every key through our next write.

#include "platform/UserDefaults.h"
#include "support/FuzzSupport.h"

#include <QFileInfo>

using namespace mosaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);
    const QString path = fuzz::workFolder() + QStringLiteral("/defaults.plist");
    const QString aside = path + QStringLiteral(".broken");
    fuzz::writeFile(path, input);

    QStringList keys;
    {
        UserDefaults defaults(path);
        keys = defaults.keys();
        for (const QString& key : std::as_const(keys)) {
            (void)defaults.object(key);
            (void)defaults.string(key);
            (void)defaults.data(key);
            (void)defaults.boolean(key);
            (void)defaults.integer(key);
            (void)defaults.real(key);
        }
        if (QFileInfo::exists(aside)) {
            fuzz::check(fuzz::readFile(aside) == input, "the unreadable file was not kept whole");
            fuzz::check(keys.isEmpty(), "keys from a file that was moved aside");
            fuzz::clearWorkFolder();
            return 0;
        }
        // Any change writes the whole file.
        defaults.setInteger(QStringLiteral("FuzzWrite"), 1);
        fuzz::check(defaults.lastError().isEmpty(), "the write failed");
    }
    UserDefaults reread(path);
    fuzz::check(!QFileInfo::exists(aside), "our own write could not be read back");
    keys.append(QStringLiteral("FuzzWrite"));
    keys.removeDuplicates();
    QStringList again = reread.keys();
    keys.sort();
    again.sort();
    fuzz::check(keys == again, "keys were lost through a write");
    fuzz::clearWorkFolder();
    return 0;
}
