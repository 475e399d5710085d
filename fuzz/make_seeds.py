#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/.

Run it again after changing it; inputs the fuzzers found are added to the
corpus folders by hand and are not touched here."""

import io
import os
import plistlib
import sqlite3
import struct
import sys
import zipfile
from datetime import datetime

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
SCHEMA = os.path.join(HERE, "..", "src", "resources", "db.schema")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


LAUNCHPAD_SCHEMA = """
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
"""

ROWS = """
INSERT INTO items (rowid, uuid, type, parent_id, ordering) VALUES
  (1, 'ROOT_PAGE', 3, 0, 0), (2, 'HOLDINGPAGE', 3, 1, 0), (20, 'U-HELD', 4, 2, 0),
  (7, 'PAGE_7', 3, 1, 1), (9, 'PAGE_9', 3, 1, 2), (10, 'U-ALPHA', 4, 7, 0),
  (11, 'U-NOAPPROW', 4, 7, 1), (12, 'U-TOOLS', 2, 7, 2), (13, 'GROUP_PAGE_13', 3, 12, 0),
  (14, 'U-BETA', 4, 13, 0), (15, 'U-NOTITLE', 4, 13, 1), (16, NULL, 4, 7, 3),
  (17, 'U-UNTITLED', 2, 9, 0), (18, 'GROUP_PAGE_18', 3, 17, 0), (19, 'U-GAMMA', 4, 18, 0),
  (21, 'U-DELTA', 4, 9, 1), (22, 'U-ODD', 'x', 9, 2);
INSERT INTO apps (item_id, title, bundleid, moddate, bookmark) VALUES
  (20, 'Held', 'com.example.held', 1, NULL), (10, 'Alpha', 'com.example.alpha', 100.5, x'626f6f6b'),
  (14, 'Beta', 'com.example.beta', 2, NULL), (15, NULL, 'com.example.notitle', 3, NULL),
  (16, 'Nameless', 'com.example.nouuid', 4, NULL), (19, 'Gamma', NULL, NULL, NULL),
  (21, 'Delta', 'com.example.delta', 5, NULL);
INSERT INTO groups (item_id, category_id, title) VALUES (7, 2, 'Work'), (12, 0, 'Tools'), (13, NULL, NULL);
INSERT INTO image_cache (item_id, size_big, size_mini, image_data) VALUES (10, 256, 60, x'00');
"""


def database(schema, rows, extra=""):
    path = os.path.join(HERE, ".seed.db")
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    # Small pages keep the seeds small.
    db.execute("PRAGMA page_size = 512")
    db.executescript(schema + rows + extra)
    db.commit()
    db.execute("VACUUM")
    db.close()
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return data


def databases():
    with open(SCHEMA) as f:
        current = f.read()
    current_rows = ROWS.replace(", (22, 'U-ODD', 'x', 9, 2)", "")
    return {
        "launchpad": database(LAUNCHPAD_SCHEMA, ROWS),
        "current": database(current, current_rows,
                            "INSERT INTO removed_apps VALUES ('com.example.gone', 1.5);"
                            "UPDATE items SET open_count = 3, added_at = 10.0 WHERE rowid = 10;"),
        "empty-current": database(current, ""),
        "no-apps-table": database("CREATE TABLE items (rowid INTEGER PRIMARY KEY, type INTEGER);", ""),
    }


def main():
    info = {
        "CFBundleIdentifier": "com.example.fuzz",
        "CFBundleDisplayName": "Fuzz Äpp",
        "CFBundleExecutable": "Fuzz",
        "CFBundleIconFile": "AppIcon",
        "LSApplicationCategoryType": "public.app-category.utilities",
        "CrAppModeShortcutName": "Fuzz Shortcut",
        "CFBundleVersion": 12,
        "LSUIElement": True,
        "Stamp": datetime(2020, 1, 2, 3, 4, 5),
        "Blob": b"\x00\x01\x02",
        "Nested": {"List": [1, 2.5, "three", [True, False]]},
    }
    put("info_plist", "xml", plistlib.dumps(info, fmt=plistlib.FMT_XML))
    put("info_plist", "binary", plistlib.dumps(info, fmt=plistlib.FMT_BINARY))
    put("info_plist", "minimal", plistlib.dumps({"CFBundleIdentifier": "a"}, fmt=plistlib.FMT_BINARY))
    put("info_plist", "array-top", plistlib.dumps(["x", 1]))
    put("info_plist", "not-a-plist", "<html><body>no</body></html>")

    defaults = {
        "AppleLanguages": ["de"],
        "GridRows": 5,
        "GridColumns": 7,
        "BackgroundColor": b'{"r":0.1,"g":0.2,"b":0.3,"a":1}',
        "HotKeyCode": 19,
        "OnboardingDone": True,
        "LastCheck": datetime(2024, 5, 6, 7, 8, 9),
        "CategoryNames": {"1": "Work", "2": "Games"},
        "Scale": 1.25,
    }
    put("user_defaults", "xml", plistlib.dumps(defaults, fmt=plistlib.FMT_XML))
    put("user_defaults", "binary", plistlib.dumps(defaults, fmt=plistlib.FMT_BINARY))
    put("user_defaults", "empty-dict", plistlib.dumps({}))
    put("user_defaults", "torn", plistlib.dumps(defaults)[:200])

    for name, text in {
        "single": '{"id":12,"sourceIndex":3,"sourcePageId":5}',
        "multi": '{"isMultiDrag":true,"items":[{"id":1,"sourceIndex":0,"sourcePageId":5},'
                 '{"id":2,"sourceIndex":4,"sourcePageId":5}]}',
        "multi-empty": '{"isMultiDrag":true,"items":[]}',
        "bare": "42",
        "bare-min": "-9223372036854775808",
        "fraction": '{"id":1.5}',
        "url": "file:///Applications/Safari.app",
    }.items():
        put("drag_payload", name, text)

    put("pinch_helper_input", "anchor", "ANCHOR 7 0.5\nQUIT\n")
    put("pinch_helper_input", "crlf", "ANCHOR 18446744073709551615 1e-05\r\n  \nHELLO x\nANCHOR 1\n")
    put("pinch_helper_input", "long", "ANCHOR " + "9" * 1100 + " 0.5\nQUIT")
    # Lines at the limit: kept, kept once the carriage return goes, dropped,
    # and a last line whose carriage return stays.
    limit = 1024
    put("pinch_helper_input", "limit",
        b"A" * limit + b"\nANCHOR 1 0.25\n" + b"B" * limit + b"\r\nANCHOR 2 0.5\n" + b"C" * (limit + 1)
        + b"\nANCHOR 3 0.75\n" + b"D" * limit + b"\r")
    put("pinch_helper_input", "order", "".join("ANCHOR %d 0.%d\n" % (i, i) for i in range(1, 40)) + "QUIT\n")
    put("pinch_helper_input", "verbs",
        b"QUITX\n QUIT\nQUIT now\nANCHOR +007 -0.0\nANCHOR 2 0.5 extra\nANCHOR 3 0x1p3\nANCHOR 4 inf\n"
        b"ANCHOR 5 1e400\nANCHOR 6 4.9e-324\nANCHOR -1 0.5\nANCHOR 18446744073709551616 0.5\n"
        b"ANCHOR\t7 0.5\nanchor 8 0.5\nANCHOR 9 .5\nANCHOR 10 5.\n\x00QUIT\r\rQUIT\n"
        + b"\\x\x01\xff" * 40 + b"\n\n\r\nANCHOR 11 1E3")

    put("privileged_output", "ok", "OK 0\nOK 1\n")
    put("privileged_output", "mixed", "OK 0\nFAIL 1 destination exists\nFAIL 2 source not allowed\n")
    put("privileged_output", "odd",
        "  OK   3  \r\nFAIL +4 a  reason with  blanks\nFAIL 99999999999 too big\nFAIL -1 negative\nOK x\n")
    put("privileged_output", "breaks", b"OK 1\xe2\x80\xa8FAIL 2 sep\x00\nFAIL\n")
    put("privileged_output", "batch",
        "".join("OK %d\n" % i if i % 3 else "FAIL %d No such file or directory\n" % i for i in range(12)))
    # The last line of an index wins; lines that only look like the helper's.
    put("privileged_output", "repeat",
        "FAIL 3 first\nFAIL 3 second\nOK 3\nFAIL 4 kept\nFAIL 0004 later\nFAIL 5 \nFAIL 6  lead\n"
        "OK 7 extra\nOK\t8\nFAIL 9 a\vOK 10\fOK 11\x85OK 12\u2029OK 13\rOK -0\nFAIL 2147483647 max\n"
        "OK -2147483648\nOK 2147483648\nFAIL 1 %1 %2\nFAIL 14 \u00e9\ufffd\n")

    helper = "READY\nANCHOR 7\nPROGRESS 0.5\nPROGRESS 5e-05\nRELEASE 1.0\nANCHOR 8\nCANCEL\nTAPFAIL\n"
    put("pinch_client_output", "session", b"\x03" + helper.encode())
    put("pinch_client_output", "odd", b"\x00" + b"PROGRESS nan\nRELEASE inf\n\xff\xfe\nANCHOR -1\n" + b"x" * 5000 + b"\nREADY\n")

    put("instance_request", "show", b"\x05com.mosaro.showWindow\n")
    put("instance_request", "show-and-more", b"\xffcom.mosaro.showWindow\nmore")
    put("instance_request", "answer", b"\x01OK 1234\n")
    put("instance_request", "long", b"\x10" + b"A" * 200)

    for name, (seen, body) in {
        "two": (0, b'[{"id":1,"message":"Hello","title":"Hi","link":"https://example.com"},'
                   b'{"id":2,"message":"Again","title":null,"link":null}]'),
        "seen": (2, b'[{"id":3,"message":"New"},{"id":2,"message":"Old"},{"id":3,"message":"Repeat"}]'),
        "empty": (0, b"[]"),
        "bad": (0, b'{"id":1}'),
        "wrong-type": (0, b'[{"id":"1","message":"x"}]'),
    }.items():
        put("message_feed", name, struct.pack("<q", seen) + body)

    dbs = databases()
    for name, data in dbs.items():
        put("layout_database", name, data)
        put("foreign_database", name, b"\x01" + data)
        put("layout_file", "mosa-" + name, b"\x00" + data)
    for name, member in [("db", "db"), ("nested", "Launchpad/launchpad.db"), ("none", "readme.txt")]:
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(member, dbs["launchpad"])
        put("layout_file", "lmy-" + name, b"\x01" + buffer.getvalue())


if __name__ == "__main__":
    sys.exit(main())
