#pragma once

// The body of the rearrange call: the instruction and the whole grid, keys
// exactly as named here, absent optionals left out, compact.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace mosaro {

struct AIRearrangeRequest {
    struct AIApp {
        qint64 id = 0;
        QString name;
        QString bundle; // "" without a bundle id
        friend bool operator==(const AIApp&, const AIApp&) = default;
    };
    struct AIGroup {
        qint64 id = 0;
        QString name;
        std::vector<AIApp> apps;
        friend bool operator==(const AIGroup&, const AIGroup&) = default;
    };
    struct AIPage {
        qint64 page = 0; // counted from 1
        std::optional<QString> title;
        std::vector<AIApp> apps;
        std::optional<std::vector<AIGroup>> groups;
        friend bool operator==(const AIPage&, const AIPage&) = default;
    };
    struct AIGrid {
        std::vector<AIPage> pages;
        friend bool operator==(const AIGrid&, const AIGrid&) = default;
    };

    QString instruction;
    AIGrid grid;
    std::optional<qint64> currentPage; // counted from 1
    qint64 maxItemsPerPage = 0;

    QByteArray encode() const;
};

} // namespace mosaro
