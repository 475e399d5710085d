#pragma once

// A layout database for the benchmarks: the tables in the system Launchpad's
// layout, then opened and migrated the way the application does it.

#include "model/LaunchpadDB.h"

#include <SQLiteCpp/Database.h>

#include <QString>

#include <memory>

namespace mosaro::bench {

inline constexpr const char* layoutSchema = R"sql(
CREATE TABLE items (rowid INTEGER PRIMARY KEY ASC, uuid VARCHAR, flags INTEGER, type INTEGER,
                    parent_id INTEGER NOT NULL, ordering INTEGER);
CREATE TABLE apps (item_id INTEGER PRIMARY KEY, title VARCHAR, bundleid VARCHAR, storeid VARCHAR,
                   category_id INTEGER, moddate REAL, bookmark BLOB);
CREATE TABLE groups (item_id INTEGER PRIMARY KEY, category_id INTEGER, title VARCHAR);
CREATE TABLE dbinfo (key VARCHAR, value VARCHAR);
CREATE TABLE image_cache (item_id INTEGER, size_big INTEGER, size_mini INTEGER, image_data BLOB,
                          image_data_mini BLOB);
CREATE TABLE categories (rowid INTEGER PRIMARY KEY ASC, uti VARCHAR);
CREATE TABLE app_sources (rowid INTEGER PRIMARY KEY ASC, uuid VARCHAR, flags INTEGER, bookmark BLOB,
                          last_fsevent_id INTEGER, fsevent_uuid VARCHAR);
INSERT INTO dbinfo VALUES ('ignore_items_update_triggers', '0');
CREATE TRIGGER update_items_order AFTER UPDATE OF ordering ON items
  WHEN 0 == (SELECT value FROM dbinfo WHERE key='ignore_items_update_triggers')
  BEGIN UPDATE dbinfo SET value = value WHERE key = 'ignore_items_update_triggers'; END;
)sql";

// Writes the empty tables at path, then opens and migrates the database.
inline std::shared_ptr<LaunchpadDB> makeLayoutDatabase(const QString& path) {
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(layoutSchema);
    }
    auto db = LaunchpadDB::open(path);
    db->runMigrations();
    return db;
}

} // namespace mosaro::bench
