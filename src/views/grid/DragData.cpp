/*
 * Turns dragged grid items into text and back, and wraps that text in mime data for Qt's drag. On
 * the way out, forDraggedItem asks textForDraggedItem for the string of one cell and attaches a
 * file URL provider when that cell carries the payload and is an application. On the way in,
 * DragDataParser accepts a JSON object or a bare integer and reports bad input as an empty
 * optional. Reader and writer share no code, so the key names must stay the same on both sides.
 */
#include "views/grid/DragData.h"

#include "model/MosaroAppNode.h"
#include "platform/Workspace.h"
#include "settings/MosaroLogger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>

namespace mosaro {
namespace {

const QString uriListType = QStringLiteral("text/uri-list");

// Compact JSON with an object at the top; nothing for anything else.
std::optional<QJsonObject> jsonObject(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

// A JSON integer (not a Boolean, not a fraction, within 64 bits).
std::optional<qint64> integerValue(const QJsonValue& value) {
    // isDouble holds for every JSON number; the variant type tells integers from fractions, so 12
    // passes and 12.5 gives nothing.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong) {
        return std::nullopt;
    }
    return value.toInteger();
}

// The pattern runs before the conversion because toLongLong skips spaces around a number, and "
// 42" must not count as an id. "+7" gives 7.
std::optional<qint64> bareInteger(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt; // outside the 64-bit range
    }
    return value;
}

// Both payload forms build their entries here, so they have the same shape. An absent source field
// does not survive a round trip: it is written as 0 and read back as a present 0.
QJsonObject itemObject(const DragData& item) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), QJsonValue(item.id));
    object.insert(QStringLiteral("sourceIndex"), QJsonValue(item.sourceIndex.value_or(0)));
    object.insert(QStringLiteral("sourcePageId"), QJsonValue(item.sourcePageId.value_or(0)));
    return object;
}

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// ---------------------------------------------------------------- reading

std::optional<DragData> DragDataParser::parse(const QString& text) const {
    // The source fields are read separately from the id, so a missing or non-integer one stays
    // empty without losing the item. An object without an integer id falls through to the bare-id
    // test, which its opening brace cannot pass.
    if (const auto object = jsonObject(text)) {
        if (const auto id = integerValue(object->value(QStringLiteral("id")))) {
            DragData data;
            data.id = *id;
            data.sourceIndex = integerValue(object->value(QStringLiteral("sourceIndex")));
            data.sourcePageId = integerValue(object->value(QStringLiteral("sourcePageId")));
            return data;
        }
    }
    if (const auto id = bareInteger(text)) {
        return DragData{*id, std::nullopt, std::nullopt};
    }
    return std::nullopt;
}

std::optional<std::vector<DragData>> DragDataParser::parseMultiDrag(const QString& text) const {
    const auto object = jsonObject(text);
    if (!object) {
        return std::nullopt;
    }
    const QJsonValue marker = object->value(QStringLiteral("isMultiDrag"));
    // The marker must be the JSON value true; 1 or "true" is not enough.
    if (!marker.isBool() || !marker.toBool()) {
        return std::nullopt;
    }
    const QJsonValue items = object->value(QStringLiteral("items"));
    if (!items.isArray()) {
        return std::nullopt;
    }
    // Every element an object of integers, or the whole payload is refused.
    const QJsonArray array = items.toArray();
    // Checked in full before anything is collected. The rule covers unknown keys too: one entry
    // like {"id":1,"name":"x"} refuses the whole payload.
    for (const QJsonValue& element : array) {
        if (!element.isObject()) {
            return std::nullopt;
        }
        const QJsonObject entry = element.toObject();
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (!integerValue(it.value())) {
                return std::nullopt;
            }
        }
    }
    std::vector<DragData> result;
    for (const QJsonValue& element : array) {
        const QJsonObject entry = element.toObject();
        const auto id = integerValue(entry.value(QStringLiteral("id")));
        // An entry without an id is skipped, not an error, so the result can be shorter than the
        // array or empty: [{"id":7},{"sourceIndex":2}] gives one item.
        if (!id) {
            continue;
        }
        result.push_back({*id, integerValue(entry.value(QStringLiteral("sourceIndex"))),
                          integerValue(entry.value(QStringLiteral("sourcePageId")))});
    }
    return result;
}

// Looks at the marker alone. A true answer does not promise that parseMultiDrag succeeds, since
// "items" may still be missing or malformed, so callers must check that result as well.
bool DragDataParser::isMultiDrag(const QString& text) const {
    const auto object = jsonObject(text);
    if (!object) {
        return false;
    }
    const QJsonValue marker = object->value(QStringLiteral("isMultiDrag"));
    return marker.isBool() && marker.toBool();
}

// ---------------------------------------------------------------- writing

QString DragDataWriter::singlePayload(const DragData& item) {
    return compact(itemObject(item));
}

QString DragDataWriter::multiPayload(const std::vector<DragData>& items) {
    QJsonArray array;
    for (const DragData& item : items) {
        array.append(itemObject(item));
    }
    QJsonObject object;
    object.insert(QStringLiteral("isMultiDrag"), true);
    object.insert(QStringLiteral("items"), array);
    return compact(object);
}

std::optional<DragDataWriter::ItemText> DragDataWriter::textForDraggedItem(qsizetype draggedIndex,
                                                                           const QList<qsizetype>& selected,
                                                                           const std::vector<ItemPtr>& apps,
                                                                           qint64 pageId) {
    // Sorted and without duplicates, so the first entry is the lowest position and the size counts
    // distinct cells. [4,2,2] becomes [2,4]: cell 2 carries the payload for both and cell 4
    // carries none. [3,3] becomes [3], which is a single-item drag.
    QList<qsizetype> positions = selected;
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    if (positions.size() >= 2 && positions.contains(draggedIndex)) {
        if (positions.first() != draggedIndex) {
            return ItemText{QString(), false};
        }
        std::vector<DragData> items;
        for (qsizetype i : positions) {
            // Positions past the end of apps are left out of the payload; the others still go.
            if (i >= 0 && i < qsizetype(apps.size())) {
                items.push_back({apps[i]->id, qint64(i), pageId});
            }
        }
        return ItemText{multiPayload(items), true};
    }
    if (draggedIndex < 0 || draggedIndex >= qsizetype(apps.size())) {
        return std::nullopt;
    }
    return ItemText{singlePayload({apps[draggedIndex]->id, qint64(draggedIndex), pageId}), true};
}

// ---------------------------------------------------------------- file URL

std::optional<DragFileURLProvider> DragFileURLProvider::forApp(const MosaroAppNode& app) {
    const std::optional<QString> customPath = app.customPath;
    const std::optional<QString> bundleId = app.bundleId;
    if (!customPath && !bundleId) {
        return std::nullopt;
    }
    // The lambda captures its two values by copy, so it can run after the node has changed or
    // gone. A custom path wins over the bundle identifier, which is looked up at the time of the
    // request.
    return DragFileURLProvider([customPath, bundleId]() -> std::optional<QUrl> {
        if (customPath) {
            return QUrl::fromLocalFile(*customPath);
        }
        if (const auto path = Workspace::shared()->urlForApplication(*bundleId)) {
            return QUrl::fromLocalFile(*path);
        }
        return std::nullopt;
    });
}

DragMimeData::DragMimeData(const QString& text, std::optional<DragFileURLProvider> provider)
    : provider_(std::move(provider)) {
    setText(text);
}

// Answers from the presence of the provider without resolving it. A receiver can therefore see the
// URL format offered and still get no data if the lookup then finds nothing.
bool DragMimeData::hasFormat(const QString& mimeType) const {
    if (provider_ && mimeType == uriListType) {
        return true;
    }
    return QMimeData::hasFormat(mimeType);
}

QStringList DragMimeData::formats() const {
    QStringList list = QMimeData::formats();
    if (provider_ && !list.contains(uriListType)) {
        list << uriListType;
    }
    return list;
}

QVariant DragMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != uriListType || !provider_) {
        return QMimeData::retrieveData(mimeType, type);
    }
    // Nothing is cached: each request for the URL list resolves again.
    const std::optional<QUrl> url = provider_->resolve();
    if (!url) {
        return {};
    }
    qCDebug(MosaroLogger::dragDrop(), "Providing app file URL requested from drag pasteboard");
    // Requests for bytes or a string get the encoded URL ended by CRLF, the line ending of the
    // uri-list format; other requested types get a list holding the QUrl.
    if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) {
        return QVariant(url->toEncoded() + QByteArrayLiteral("\r\n"));
    }
    return QVariant(QVariantList{QVariant(*url)});
}

DragMimeData* DragMimeData::forDraggedItem(qsizetype draggedIndex, const QList<qsizetype>& selected,
                                           const std::vector<ItemPtr>& apps, qint64 pageId) {
    const auto content = DragDataWriter::textForDraggedItem(draggedIndex, selected, apps, pageId);
    if (!content) {
        return nullptr;
    }
    std::optional<DragFileURLProvider> provider;
    // The range is tested again because the multi-item branch of textForDraggedItem does not check
    // draggedIndex against apps. The kind test must come before the cast below, which has no check
    // of its own. In a selection drag only the lowest position's item can offer a URL.
    if (content->carriesPayload && draggedIndex >= 0 && draggedIndex < qsizetype(apps.size()) &&
        apps[draggedIndex]->kind() == NodeKind::app) {
        provider = DragFileURLProvider::forApp(static_cast<const MosaroAppNode&>(*apps[draggedIndex]));
    }
    return new DragMimeData(content->text, std::move(provider));
}

} // namespace mosaro
