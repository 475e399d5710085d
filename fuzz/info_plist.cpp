// An application bundle's Info.plist (XML or binary), as the catalogue reads
// it: the parser, the bundle's accessors and the catalogue record. A value
// the parser gives must also survive our own writer in both formats.

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "settings/Utils.h"
#include "support/FuzzSupport.h"

using namespace mosaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);

    if (const auto value = PropertyList::parse(input)) {
        for (const auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
            const QByteArray written = PropertyList::serialize(*value, format);
            fuzz::check(PropertyList::parse(written).has_value(),
                        "a parsed list does not read back once written");
        }
    }

    const QString bundlePath = fuzz::workFolder() + QStringLiteral("/Fuzz.app");
    fuzz::writeFile(bundlePath + QStringLiteral("/Contents/Info.plist"), input);
    if (const auto bundle = Bundle::open(bundlePath)) {
        (void)bundle->identifier();
        (void)bundle->identifierOrDefault();
        (void)bundle->executablePath();
        (void)bundle->stringValue(QStringLiteral("CFBundleDisplayName"));
        (void)bundle->pathForResource(QStringLiteral("AppIcon"), QStringLiteral("icns"));
    }
    for (const bool localized : {false, true}) {
        const Utils::AppRecord record = Utils::appRecord(bundlePath, localized);
        fuzz::check(!record.title.isEmpty(), "a bundle without a title");
    }
    QHash<QString, OsxApp> records;
    Utils::scanFolder(fuzz::workFolder(), records);
    fuzz::check(records.size() == 1, "the bundle is not listed once");
    fuzz::clearWorkFolder();
    return 0;
}
