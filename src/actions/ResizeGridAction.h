#pragma once

// Changes the rows and columns of every grid page, then makes every page of
// the root and of every group fit the new capacity: items beyond it move on
// to the first page with room (a new page when none has), as fresh copies.

#include <QtGlobal>

namespace mosaro {

class MosaroState;

class ResizeGridAction {
public:
    ResizeGridAction(qint64 newRows, qint64 newCols, MosaroState& appState)
        : newRows(newRows), newCols(newCols), appState(appState) {}

    qint64 newRows;
    qint64 newCols;
    MosaroState& appState;

    // False, changing nothing, for rows or columns below 1.
    bool execute();
};

} // namespace mosaro
