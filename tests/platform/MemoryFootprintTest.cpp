// The memory footprint read from /proc.

#include "platform/MemoryFootprint.h"

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

TEST(MemoryFootprint, PrivateResidentPlusSwappedKilobytes) {
    struct Row {
        const char* name;
        QByteArray status;
        std::optional<qint64> kilobytes;
    };
    // The sum is RssAnon plus VmSwap, 600 + 40 = 640 in the first row; VmRSS and RssFile are left
    // out. A missing VmSwap counts as zero, but without a readable RssAnon there is no result.
    const std::vector<Row> rows = {
        {"both", "Name:\tx\nVmRSS:\t  900 kB\nRssAnon:\t  600 kB\nRssFile:\t 300 kB\nVmSwap:\t  40 kB\n",
         640},
        {"nothing swapped", "RssAnon:\t 1024 kB\n", 1024},
        {"no anonymous line", "VmRSS:\t 900 kB\nVmSwap:\t 10 kB\n", std::nullopt},
        {"garbage", "RssAnon:\t lots kB\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MemoryFootprint::kilobytesFromStatus(row.status), row.kilobytes) << row.name;
    }
}

TEST(MemoryFootprint, ThisProcessHoldsSomeMemory) {
    const double before = MemoryFootprint::megabytes();
    EXPECT_GT(before, 0.0);
    std::vector<char> block(64 * 1024 * 1024, 1); // touched, so resident
    // Half the block's size is enough, which leaves room for other memory being given back in the
    // meantime.
    EXPECT_GT(MemoryFootprint::megabytes(), before + 32);
    // Reading the block after the measurement keeps it from being dropped as unused.
    EXPECT_EQ(block[12345], 1);
}

} // namespace
