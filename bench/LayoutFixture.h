#pragma once

// A layout database for the benchmarks, made from the schema the application
// ships, the way a new database is made.

#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace mosaro::bench {

inline std::shared_ptr<LaunchpadDB> makeLayoutDatabase(const QString& path) {
    auto connection = DatabaseCreator::createDatabase(path);
    if (!connection) {
        throw std::runtime_error("the database schema is missing from the bundle");
    }
    return LaunchpadDB::fromConnection(std::move(*connection));
}

} // namespace mosaro::bench
