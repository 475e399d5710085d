#pragma once

// The message feed's body and its new-message rule, as pure functions.
//
// The body is a JSON array of objects with "id" (integer), "message" (text)
// and optionally "title" and "link" (text or null); other keys are ignored.
// Reading is all or nothing: any element that does not fit fails the body.

#include "shell/Message.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <variant>

namespace mosaro::MessageFeed {

// Larger bodies are not read.
constexpr qint64 maxBodyBytes = 1024 * 1024;

struct DecodeError {
    QString description;
};

// The messages of a body, or why it is not a feed.
std::variant<QList<Message>, DecodeError> decode(const QByteArray& body);

// The messages above lastSeen, in feed order (repeated ids included).
QList<Message> newMessages(const QList<Message>& feed, qint64 lastSeen);

} // namespace mosaro::MessageFeed
