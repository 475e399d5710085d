/*
 * Converts between property-list bytes and trees of QVariant by way of libplist. Reading checks
 * the opening bytes, then nesting and object count, and only then lets the library parse; the
 * resulting tree is copied into Qt values and freed. The limits have to be checked before the
 * parse because the library itself recurses. Writing builds a library tree from the value,
 * serializes it and replaces the target file in one step.
 */
#include "platform/PropertyList.h"

#include "platform/PropertyListNesting.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace mosaro::PropertyList {
namespace {

// Seconds between 1970-01-01 and the property-list epoch 2001-01-01.
constexpr qint64 kAppleEpochOffset = 978307200;

// plist_t is a plain void pointer, hence the unique_ptr to void. Freeing the root frees the whole
// tree, so only roots are held this way; nodes reached through a container are borrowed.
struct PlistFree {
    void operator()(plist_t p) const {
        if (p) {
            plist_free(p);
        }
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// The root has depth 0 and each container adds one. A node deeper than maxNestingDepth becomes an
// invalid QVariant, which bounds this recursion as well.
QVariant toVariant(plist_t node, int depth) {
    if (depth > maxNestingDepth) {
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return QVariant(v != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // The bits are kept and read as signed. A negative number, which fromVariant stores as a
        // large unsigned one (-1 as 2^64 - 1), thus becomes -1 again, while a true unsigned value
        // above 2^63 - 1 turns negative.
        return QVariant(static_cast<qint64>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return QVariant(v);
    }
    case PLIST_STRING: {
        // Up to the first NUL byte: both formats can hold one inside a
        // string, and the library's copying getter aborts on it.
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return QVariant(s ? QString::fromUtf8(s, static_cast<qsizetype>(strnlen(s, length))) : QString());
    }
    case PLIST_KEY:
        // Only a dictionary's keys are keys; one anywhere else means nothing.
        return {};
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        // The bytes are copied before the library's buffer is freed. Without a buffer the result
        // is an empty array that is still of the data type.
        QByteArray out(d ? d : "", static_cast<qsizetype>(d ? len : 0));
        std::free(d);
        return QVariant(out);
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The offset is 64 bits wide, so the product does not overflow 32 bits. One second and
        // 500000 microseconds give 978307201500 ms; anything finer than a millisecond is cut off.
        const qint64 ms = (kAppleEpochOffset + sec) * 1000 + usec / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            list.append(toVariant(plist_array_get_item(node, i), depth + 1));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            // The key is a fresh copy that has to be freed on each turn, whereas the value still
            // belongs to the dictionary. A null key marks the end. The map sorts by key, so the
            // order in the file is not kept, and of two equal keys the later one wins.
            plist_dict_next_item(node, it, &key, &value);
            if (!key) {
                break;
            }
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
            std::free(key);
        }
        std::free(it);
        return QVariant(map);
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        // A UID becomes an ordinary integer, so writing the value back produces an integer node
        // and not a UID.
        return QVariant(static_cast<qint64>(v));
    }
    default:
        return {};
    }
}

// Returns a new node owned by the caller; adding it to an array or dictionary hands it over to
// that container. Types without a case of their own become strings, and an invalid QVariant
// becomes an empty string.
plist_t fromVariant(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::ULongLong:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray d = value.toByteArray();
        return plist_new_data(d.constData(), static_cast<uint64_t>(d.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kAppleEpochOffset * 1000;
        // Rounds down instead of towards zero so that the microseconds are not negative: -1500 ms
        // becomes -2 s and 500000 us, not -1 s and -500000 us. The seconds have to fit into 32
        // bits, about 68 years either side of 2001.
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const qint64 usec = (ms - sec * 1000) * 1000;
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(usec));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList()) {
            plist_array_append_item(array, fromVariant(item));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            plist_dict_set_item(dict, it.key().toUtf8().constData(), fromVariant(it.value()));
        }
        return dict;
    }
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

bool looksLikePlist(const QByteArray& data) {
    if (data.startsWith("bplist00")) {
        return true;
    }
    // XML: a declaration, a doctype or the root element, possibly after a BOM
    // and white space.
    const QByteArray head = data.left(512).trimmed();
    // Trimming does not remove a byte order mark, so one at the start is accepted whatever follows
    // it; the XML parser then decides. Only the first 512 bytes are examined, so longer leading
    // white space is rejected.
    return head.startsWith("<?xml") || head.startsWith("<!DOCTYPE plist") || head.startsWith("<plist") ||
           head.startsWith("\xEF\xBB\xBF");
}

} // namespace

std::optional<QVariant> parse(const QByteArray& data, QString* error) {
    if (data.isEmpty() || !looksLikePlist(data)) {
        if (error) {
            *error = QStringLiteral("not a property list");
        }
        return std::nullopt;
    }
    // The library recurses once per level, when parsing and when freeing, and
    // copies a shared object for every reference to it.
    if (!PropertyListNesting::isWithin(data, maxNestingDepth, maxObjects, error)) {
        return std::nullopt;
    }
    plist_t raw = nullptr;
    if (data.startsWith("bplist00")) {
        plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &raw);
    } else {
        plist_from_xml(data.constData(), static_cast<uint32_t>(data.size()), &raw);
    }
    // Takes ownership before the check, so the tree is freed on each way out. The library's return
    // code is not used; a null root is the sign of failure.
    PlistPtr root(raw);
    if (!root) {
        if (error) {
            *error = QStringLiteral("malformed property list");
        }
        return std::nullopt;
    }
    return toVariant(root.get(), 0);
}

std::optional<QVariant> readFile(const QString& path, QString* error, qint64 maxBytes) {
    // Either step may fill in the error: the read for a file that cannot be taken in within
    // maxBytes, the parse for its contents.
    const auto bytes = RegularFile::read(path, maxBytes, error);
    if (!bytes) {
        return std::nullopt;
    }
    return parse(*bytes, error);
}

QByteArray serialize(const QVariant& value, Format format) {
    PlistPtr root(fromVariant(value));
    char* out = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &out, &length);
    } else {
        plist_to_xml(root.get(), &out, &length);
    }
    // The bytes are copied so that the library's buffer can be freed here. If the library produced
    // nothing, the result is an empty array.
    QByteArray bytes(out ? out : "", out ? static_cast<qsizetype>(length) : 0);
    std::free(out);
    return bytes;
}

bool writeFile(const QString& path, const QVariant& value, Format format, QString* error) {
    // The result is not checked because a folder that could not be made shows up as a failed open
    // just below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    // The data goes to a temporary file that commit() renames over the target. QSaveFile remembers
    // a failed write and makes commit() fail, so the one check below covers both and the previous
    // file stays in place on failure.
    file.write(serialize(value, format));
    if (!file.commit()) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

} // namespace mosaro::PropertyList
