#pragma once

// One message of the maker's feed, as the feed gives it. Ids grow with newer
// messages. Texts are shown as plain text, never as markup.

#include <QMetaType>
#include <QString>

#include <optional>

namespace mosaro {

struct Message {
    qint64 id = 0;
    std::optional<QString> title;
    QString message;
    std::optional<QString> link;
    friend bool operator==(const Message&, const Message&) = default;
};

} // namespace mosaro

Q_DECLARE_METATYPE(mosaro::Message)
