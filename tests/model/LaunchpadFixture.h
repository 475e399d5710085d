#pragma once

// A database in the Launchpad table layout, made from SQL: the tables as the
// system's own Launchpad keeps them (before our migrations), a trigger, and
// rows with the awkward cases the loader must live with.

#include "model/LaunchpadDB.h"

#include <SQLiteCpp/Database.h>

#include <QString>

namespace mosaro::test {

inline constexpr const char* launchpadSchema = R"sql(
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

// Root pages 7 ("Work", category 2) and 9 (no groups row), a holding page,
// a group with a page, a group without a groups row, an app without an apps
// row, an app with a NULL title, an item with a NULL uuid, and an icon row.
inline constexpr const char* launchpadRows = R"sql(
INSERT INTO items (rowid, uuid, type, parent_id, ordering) VALUES
  (1, 'ROOT_PAGE', 3, 0, 0),
  (2, 'HOLDINGPAGE', 3, 1, 0),
  (20, 'U-HELD', 4, 2, 0),
  (7, 'PAGE_7', 3, 1, 1),
  (9, 'PAGE_9', 3, 1, 2),
  (10, 'U-ALPHA', 4, 7, 0),
  (11, 'U-NOAPPROW', 4, 7, 1),
  (12, 'U-TOOLS', 2, 7, 2),
  (13, 'GROUP_PAGE_13', 3, 12, 0),
  (14, 'U-BETA', 4, 13, 0),
  (15, 'U-NOTITLE', 4, 13, 1),
  (16, NULL, 4, 7, 3),
  (17, 'U-UNTITLED', 2, 9, 0),
  (18, 'GROUP_PAGE_18', 3, 17, 0),
  (19, 'U-GAMMA', 4, 18, 0),
  (21, 'U-DELTA', 4, 9, 1);
INSERT INTO apps (item_id, title, bundleid, moddate) VALUES
  (20, 'Held', 'com.example.held', 1),
  (10, 'Alpha', 'com.example.alpha', 100.5),
  (14, 'Beta', 'com.example.beta', 2),
  (15, NULL, 'com.example.notitle', 3),
  (16, 'Nameless', 'com.example.nouuid', 4),
  (19, 'Gamma', NULL, NULL),
  (21, 'Delta', 'com.example.delta', 5);
INSERT INTO groups (item_id, category_id, title) VALUES (7, 2, 'Work'), (12, 0, 'Tools'), (13, NULL, NULL);
INSERT INTO image_cache (item_id, size_big, size_mini, image_data) VALUES (10, 256, 60, x'00');
)sql";

// Writes the Launchpad-format database at path; with rows, the sample rows.
inline void makeLaunchpadDatabase(const QString& path, bool withRows = true) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(launchpadSchema);
    if (withRows) {
        db.exec(launchpadRows);
    }
}

// A migrated, empty layout database.
inline std::shared_ptr<LaunchpadDB> emptyLayoutDatabase(const QString& path) {
    makeLaunchpadDatabase(path, false);
    auto db = LaunchpadDB::open(path);
    db->runMigrations();
    return db;
}

} // namespace mosaro::test
