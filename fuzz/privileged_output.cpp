// The administrator helper's output as the uninstaller reads it: "OK <i>"
// and "FAIL <i> <reason>" lines. Whatever the text, an index only counts
// when its own line says so, and a reason is one line of text.

#include "support/FuzzSupport.h"
#include "uninstall/UninstallAppsAction.h"

using namespace mosaro;
using namespace mosaro::UninstallAppsAction;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    const QString output = QString::fromUtf8(fuzz::bytes(data, size));
    const QSet<int> succeeded = parseSucceededIndices(output);
    const QMap<int, QString> reasons = parseFailureReasons(output);
    fuzz::check(succeeded.size() <= output.count(QLatin1String("OK")), "more successes than OK words");
    fuzz::check(reasons.size() <= output.count(QLatin1String("FAIL")), "more failures than FAIL words");
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it) {
        fuzz::check(!it.value().isEmpty(), "an empty failure reason");
        for (const QChar c : it.value()) {
            fuzz::check(c != QLatin1Char('\n') && c != QLatin1Char('\r'), "a reason spanning lines");
        }
    }
    fuzz::check(parseSucceededIndices(output) == succeeded, "parsing the same text twice differs");
    // A whole batch: the script error wins; otherwise the reasons of the range.
    const auto combined = combinedFailureReason(0, 8, std::nullopt, reasons);
    bool anyInRange = false;
    for (int i = 0; i < 8; ++i) {
        anyInRange = anyInRange || reasons.contains(i);
    }
    fuzz::check(combined.has_value() == anyInRange, "a combined reason without a failure in range");
    fuzz::check(combinedFailureReason(0, 8, QStringLiteral("x"), reasons) == QStringLiteral("x"),
                "the script error did not win");
    return 0;
}
