#pragma once

// What the parts of MosaroState share: the files of the lifecycle, of
// replacing the grid and of an AI change.

#include "discovery/PageTitleGenerator.h"
#include "settings/Error.h"

#include <QString>

#include <exception>
#include <functional>

namespace mosaro {

class LaunchpadDB;

namespace statepart {

// The page on show and its neighbours: a new grid reads their icons at once
// (the others are read and stored in the background, precacheIcons), and
// their applications keep their icons in memory.
PageTitleGenerator::IconPages pagesNear(qint64 shown);

// Removes the snapshot once no AI change waits on it (why, when given, goes
// to the log); one that cannot be removed now goes with the next save that
// is written, so no later start can take it back.
void removeStaleSnapshot(const QString& snapshot, const char* why);

enum class Check { passed, failed, inUse };

// The check of a database just opened. Only another program's lock is "in
// use"; a check that cannot run for any other reason counts as failed, and
// the file is then not saved over.
Check checkDatabase(LaunchpadDB& db, const std::function<bool(LaunchpadDB&)>& verify);

} // namespace statepart
} // namespace mosaro
