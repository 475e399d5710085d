/*
 * Turns the feed's bytes into messages and picks those above a given id. decode() parses the body,
 * then checks the elements in order and stops at the first that does not fit, naming its position
 * and the reason. newMessages() works on such a list and checks nothing but the ids. No state is
 * kept between calls.
 */
#include "shell/MessageFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace mosaro::MessageFeed {
namespace {

std::optional<qint64> integerValue(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // Integers that fit come back exactly; a fraction or a number out of
    // range gives the default, so two defaults tell them apart.
    const qint64 a = value.toInteger(0);
    // For 2.5 the two calls give 0 and 1, which differ, so it is refused; for a real 0 both give
    // 0.
    if (a != value.toInteger(1)) {
        return std::nullopt;
    }
    return a;
}

// A text that may be missing or null; a value of another kind fails.
bool optionalText(const QJsonObject& object, const char* key, std::optional<QString>& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        // Cleared, so that an earlier value in out cannot pass for this one.
        out.reset();
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

// index counts from 0 and what finishes the sentence: failure(2, "is not an object") speaks of the
// third element.
DecodeError failure(qsizetype index, const QString& what) {
    return {QStringLiteral("The feed could not be read: element %1 %2").arg(index).arg(what)};
}

} // namespace

std::variant<QList<Message>, DecodeError> decode(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return DecodeError{QStringLiteral("The feed is not valid JSON: %1 at offset %2")
                               .arg(parseError.errorString())
                               .arg(parseError.offset)};
    }
    if (!document.isArray()) {
        return DecodeError{QStringLiteral("The feed is not a JSON array")};
    }
    const QJsonArray array = document.array();
    QList<Message> messages;
    messages.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isObject()) {
            return failure(i, QStringLiteral("is not an object"));
        }
        const QJsonObject object = element.toObject();
        Message message;
        const QJsonValue id = object.value(QLatin1String("id"));
        // Only a missing key ends here; a null id goes on and fails as not an integer.
        if (id.isUndefined()) {
            return failure(i, QStringLiteral("has no \"id\""));
        }
        const std::optional<qint64> number = integerValue(id);
        if (!number) {
            return failure(i, QStringLiteral("has an \"id\" that is not an integer"));
        }
        message.id = *number;
        const QJsonValue text = object.value(QLatin1String("message"));
        if (text.isUndefined()) {
            return failure(i, QStringLiteral("has no \"message\""));
        }
        if (!text.isString()) {
            return failure(i, QStringLiteral("has a \"message\" that is not text"));
        }
        message.message = text.toString();
        if (!optionalText(object, "title", message.title)) {
            return failure(i, QStringLiteral("has a \"title\" that is not text"));
        }
        if (!optionalText(object, "link", message.link)) {
            return failure(i, QStringLiteral("has a \"link\" that is not text"));
        }
        // Reached only when the element passed each check; an early return above drops the
        // messages gathered so far.
        messages.append(std::move(message));
    }
    return messages;
}

QList<Message> newMessages(const QList<Message>& feed, qint64 lastSeen) {
    QList<Message> selected;
    for (const Message& message : feed) {
        // Strictly above: with lastSeen 5, a feed of 7, 5, 6, 7 gives 7, 6, 7.
        if (message.id > lastSeen) {
            selected.append(message);
        }
    }
    return selected;
}

} // namespace mosaro::MessageFeed
