#pragma once

// The answer of the rearrange call. The service writes snake_case keys; every
// key is turned into camelCase before it is matched, unknown keys are
// ignored, a missing key and null both mean absent for an optional field, and
// a missing or mistyped required field, or a mistyped optional one, makes the
// whole answer undecodable, and so does a page number ("target_page",
// "page") outside the range of a 32-bit int. decode is a pure function of
// the bytes.

#include <QByteArray>
#include <QList>
#include <QString>

#include <limits>
#include <optional>
#include <vector>

namespace mosaro {

struct AIRearrangeResponse {
    struct Mutations {
        std::optional<QList<qint64>> appIds;
        std::optional<qint64> targetPage;
        std::optional<QString> groupName;
        std::optional<qint64> page;
        std::optional<QString> order;
        std::optional<QList<qint64>> orderedAppIds;
        std::optional<QString> newName;
        std::optional<QString> currentName;
        friend bool operator==(const Mutations&, const Mutations&) = default;
    };
    struct StepResult {
        QString action;
        bool success = false;
        double confidence = 0;
        std::optional<QString> reason;
        std::optional<Mutations> mutations;
        friend bool operator==(const StepResult&, const StepResult&) = default;
    };

    std::optional<QString> id; // the execution id at the service
    QString action;
    bool success = false;
    double confidence = 0;
    std::optional<QString> reason;
    std::optional<Mutations> mutations;
    std::optional<std::vector<StepResult>> steps;
    friend bool operator==(const AIRearrangeResponse&, const AIRearrangeResponse&) = default;

    // The page numbers an answer may carry; pages that do not exist are the
    // appliers' to refuse.
    static constexpr qint64 lowestPageNumber = std::numeric_limits<qint32>::min();
    static constexpr qint64 highestPageNumber = std::numeric_limits<qint32>::max();

    // The answer, or nothing with the decoder's explanation in error.
    static std::optional<AIRearrangeResponse> decode(const QByteArray& body, QString* error = nullptr);
    // "app_ids" -> "appIds": underscores dropped, the letter after each one upper-cased.
    static QString camelCaseKey(const QString& snakeCase);
};

} // namespace mosaro
