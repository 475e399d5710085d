#pragma once

// What one instruction came to, as the panel shows it.

#include <QString>

#include <optional>

namespace mosaro {

struct AIRearrangeResult {
    bool success = false;
    QString action; // the service's action, or "limit_reached" / "error"
    double confidence = 0;
    QString reason; // for the user; may be empty
    qint64 changeCount = 0;
    bool pendingConfirmation = false; // applied, waiting for Accept or Revert
    std::optional<QString> executionId;
    bool noOp = false; // the changes were already in place
    friend bool operator==(const AIRearrangeResult&, const AIRearrangeResult&) = default;
};

} // namespace mosaro
