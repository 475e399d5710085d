#pragma once

// What a drag of grid items carries: one plain-text string per dragged cell,
// naming the item or the whole dragged selection as compact JSON, and for an
// application its file URL, resolved only when a receiver asks for it.
//
//   one item:   {"id":12,"sourceIndex":3,"sourcePageId":5}
//   selection:  {"isMultiDrag":true,"items":[{...},{...}]}  (ascending sourceIndex)
//   bare id:    "42" (text dragged in from elsewhere; never written by us)

#include "model/MosaroNode.h"

#include <QList>
#include <QMimeData>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace mosaro {

class MosaroAppNode;

// One dragged item as the drop side sees it.
struct DragData {
    qint64 id = 0;
    std::optional<qint64> sourceIndex;  // position in its page when the drag started
    std::optional<qint64> sourcePageId; // the page it was dragged from

    friend bool operator==(const DragData&, const DragData&) = default;
};

// Reads the drag strings. Stateless; every failure is simply no result.
class DragDataParser {
public:
    // A single-item payload, or a bare decimal id (optional sign, 64-bit).
    std::optional<DragData> parse(const QString& text) const;
    // A multi-item payload; an empty "items" array gives an empty list.
    std::optional<std::vector<DragData>> parseMultiDrag(const QString& text) const;
    // Whether the text is a multi-item payload.
    bool isMultiDrag(const QString& text) const;
};

// Writes the drag strings.
class DragDataWriter {
public:
    DragDataWriter() = delete;

    // {"id":..,"sourceIndex":..,"sourcePageId":..}; absent source fields are written as 0.
    static QString singlePayload(const DragData& item);
    // {"isMultiDrag":true,"items":[..]} with the items as given.
    static QString multiPayload(const std::vector<DragData>& items);

    // What the pasteboard item of the dragged cell at draggedIndex holds.
    struct ItemText {
        QString text;
        // Only the item that carries the payload may also offer a file URL.
        bool carriesPayload = false;
    };
    // The text for the cell at draggedIndex of a page showing apps, with the
    // page's selected positions. Two or more selected positions that include
    // draggedIndex make a multi-item drag whose payload sits on the lowest
    // position's item (the others carry ""); otherwise a single-item payload.
    // Nothing for an index outside apps in the single case. The caller drops
    // the result while a search text is shown (no drags then).
    static std::optional<ItemText> textForDraggedItem(qsizetype draggedIndex,
                                                      const QList<qsizetype>& selected,
                                                      const std::vector<ItemPtr>& apps, qint64 pageId);
};

// Supplies an application's file URL on request. Holds copies of the custom
// path and bundle identifier taken when the drag starts, never the node.
class DragFileURLProvider {
public:
    explicit DragFileURLProvider(std::function<std::optional<QUrl>()> resolveURL)
        : resolveURL_(std::move(resolveURL)) {}

    // The provider for an application; nothing when it has neither a custom
    // path nor a bundle identifier.
    static std::optional<DragFileURLProvider> forApp(const MosaroAppNode& app);

    // The URL, resolved now (nothing when the bundle identifier is unknown).
    std::optional<QUrl> resolve() const { return resolveURL_ ? resolveURL_() : std::nullopt; }

private:
    std::function<std::optional<QUrl>()> resolveURL_;
};

// Mime data of one dragged cell: the plain text, and "text/uri-list" declared
// when a file URL provider is attached, filled only when asked for.
class DragMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit DragMimeData(const QString& text, std::optional<DragFileURLProvider> provider = std::nullopt);

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;
    bool hasFileURLProvider() const { return provider_.has_value(); }

    // The mime data for the cell at draggedIndex (see textForDraggedItem);
    // nullptr when that cell is not dragged. The caller owns the result.
    static DragMimeData* forDraggedItem(qsizetype draggedIndex, const QList<qsizetype>& selected,
                                        const std::vector<ItemPtr>& apps, qint64 pageId);

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    std::optional<DragFileURLProvider> provider_;
};

} // namespace mosaro
