#pragma once

// Moves a page's keyboard selection by one row or one column, without wrapping.

#include <QtGlobal>

#include <optional>

namespace mosaro {

class PageViewCoordinatorInterface;

class PageViewKeyboardHandler {
public:
    enum class Move { up, down, left, right };

    explicit PageViewKeyboardHandler(PageViewCoordinatorInterface& coordinator) : coordinator_(coordinator) {}

    void moveUp() { move(Move::up); }
    void moveDown() { move(Move::down); }
    void moveLeft() { move(Move::left); }
    void moveRight() { move(Move::right); }
    // Selects the item at the new position and reloads the page; nothing on an empty page.
    void move(Move move);

    // Where a move from current lands among count items in rows of columns:
    // the first item when nothing (valid) is selected.
    static qsizetype newPosition(Move move, std::optional<qsizetype> current, qsizetype count,
                                 qint64 columns);

private:
    PageViewCoordinatorInterface& coordinator_;
};

} // namespace mosaro
