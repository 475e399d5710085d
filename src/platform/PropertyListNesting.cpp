#include "platform/PropertyListNesting.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace mosaro::PropertyListNesting {
namespace {

bool refuse(QString* error, const QString& reason) {
    if (error) {
        *error = reason;
    }
    return false;
}

QString tooDeep(int maxDepth) {
    return QStringLiteral("nested deeper than %1 levels").arg(maxDepth);
}

// The index just past the end of a markup construct starting at from; -1
// when it is not closed.
qsizetype skipPast(const QByteArray& data, qsizetype from, const char* end) {
    const qsizetype at = data.indexOf(end, from);
    return at < 0 ? -1 : at + qsizetype(qstrlen(end));
}

// The index of the '>' that ends a tag or declaration opened at from, with
// quoted values and a declaration's bracketed internal subset skipped.
qsizetype tagEnd(const QByteArray& data, qsizetype from) {
    char quote = 0;
    int brackets = 0;
    for (qsizetype i = from; i < data.size(); ++i) {
        const char c = data[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return i;
        }
    }
    return -1;
}

bool xmlWithin(const QByteArray& data, int maxDepth, QString* error) {
    int depth = 0;
    qsizetype i = 0;
    while ((i = data.indexOf('<', i)) >= 0) {
        const QByteArray rest = QByteArray::fromRawData(data.constData() + i, data.size() - i);
        if (rest.startsWith("<!--")) {
            i = skipPast(data, i + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = skipPast(data, i + 9, "]]>");
        } else if (rest.startsWith("<?")) {
            i = skipPast(data, i + 2, "?>");
        } else {
            const qsizetype end = tagEnd(data, i + 1);
            if (end < 0) {
                break; // unterminated: the parser refuses it
            }
            if (rest.startsWith("</")) {
                --depth;
            } else if (!rest.startsWith("<!") && data[end - 1] != '/') {
                if (++depth > maxDepth) {
                    return refuse(error, tooDeep(maxDepth));
                }
            }
            i = end + 1;
        }
        if (i < 0) {
            break;
        }
    }
    return true;
}

// A binary list: "bplist00", the objects, the offset table and a 32-byte
// trailer.
class BinaryWalk {
public:
    explicit BinaryWalk(const QByteArray& data) : data_(data) {}

    bool run(int maxDepth, quint64 maxObjects, QString* error) {
        const qsizetype size = data_.size();
        if (size < 8 + 32) {
            return refuse(error, QStringLiteral("truncated binary property list"));
        }
        const qsizetype trailer = size - 32;
        offsetSize_ = quint8(data_[trailer + 6]);
        refSize_ = quint8(data_[trailer + 7]);
        const auto count = number(trailer + 8, 8);
        const auto top = number(trailer + 16, 8);
        const auto table = number(trailer + 24, 8);
        if (!validSize(offsetSize_) || !validSize(refSize_) || !count || !top || !table || *top >= *count ||
            *count > quint64(size) || *table > quint64(trailer) ||
            *count * offsetSize_ > quint64(trailer) - *table) {
            return refuse(error, QStringLiteral("malformed binary property list"));
        }
        count_ = *count;
        table_ = qsizetype(*table);
        if (anyStringHoldsNul()) {
            return refuse(error, QStringLiteral("a string holding a NUL character"));
        }
        return walk(*top, maxDepth, maxObjects, error);
    }

private:
    static bool validSize(int n) { return n >= 1 && n <= 8; }

    // A big-endian unsigned number of width bytes at offset.
    std::optional<quint64> number(qsizetype offset, int width) const {
        if (offset < 0 || width < 1 || width > 8 || offset + width > data_.size()) {
            return std::nullopt;
        }
        quint64 value = 0;
        for (int k = 0; k < width; ++k) {
            value = (value << 8) | quint8(data_[offset + k]);
        }
        return value;
    }

    std::optional<qsizetype> objectOffset(quint64 object) const {
        const auto offset = number(table_ + qsizetype(object) * offsetSize_, offsetSize_);
        if (!offset || *offset < 8 || *offset >= quint64(table_)) {
            return std::nullopt;
        }
        return qsizetype(*offset);
    }

    // The count of the object with a length at offset (its marker's low
    // nibble, or an integer object after it) and where its content starts.
    std::optional<std::pair<qsizetype, quint64>> sizedAt(qsizetype offset) const {
        quint64 count = quint8(data_[offset]) & 0x0F;
        qsizetype first = offset + 1;
        if (count == 0x0F) {
            // The length follows as an integer object.
            if (first >= table_) {
                return std::nullopt;
            }
            const quint8 intMarker = quint8(data_[first]);
            if ((intMarker >> 4) != 0x1) {
                return std::nullopt;
            }
            const int width = 1 << (intMarker & 0x0F);
            const auto length = number(first + 1, width);
            if (!length) {
                return std::nullopt;
            }
            count = *length;
            first += 1 + width;
        }
        return std::pair{first, count};
    }

    // Whether a string object (ASCII or UTF-16) holds a NUL character: the
    // library aborts when it reads such a dictionary key.
    bool anyStringHoldsNul() const {
        for (quint64 object = 0; object < count_; ++object) {
            const auto offset = objectOffset(object);
            if (!offset) {
                continue;
            }
            const int type = quint8(data_[*offset]) >> 4;
            if (type != 0x5 && type != 0x6) {
                continue;
            }
            const auto sized = sizedAt(*offset);
            if (!sized) {
                continue;
            }
            const int unit = type == 0x5 ? 1 : 2;
            const auto [first, count] = *sized;
            if (first > table_ || count > quint64(table_ - first) / unit) {
                continue; // the parser refuses it
            }
            for (qsizetype at = first; at + unit <= first + qsizetype(count) * unit; at += unit) {
                if (data_[at] == 0 && (unit == 1 || data_[at + 1] == 0)) {
                    return true;
                }
            }
        }
        return false;
    }

    struct Refs {
        qsizetype first = 0; // offset of the first reference
        quint64 count = 0;
    };

    // The references an object holds: none for scalars, its elements for
    // arrays and sets, keys and values for dictionaries.
    std::optional<Refs> refsOf(quint64 object) const {
        const auto offset = objectOffset(object);
        if (!offset) {
            return std::nullopt;
        }
        const int type = quint8(data_[*offset]) >> 4;
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD) {
            return Refs{};
        }
        const auto sized = sizedAt(*offset);
        if (!sized) {
            return std::nullopt;
        }
        auto [first, count] = *sized;
        if (type == 0xD) {
            if (count > quint64(table_)) {
                return std::nullopt;
            }
            count *= 2;
        }
        if (count > quint64(table_) || first + qsizetype(count) * refSize_ > table_) {
            return std::nullopt;
        }
        return Refs{first, count};
    }

    // Depth-first over the references with an explicit stack, whose height is
    // the length of the chain of objects from the top. Each object is entered
    // once; a finished object keeps the length of the longest chain below it
    // and the number of objects it stands for once parsed (a parser copies a
    // shared list for every reference), so sharing costs nothing twice here.
    bool walk(quint64 top, int maxDepth, quint64 maxObjects, QString* error) {
        struct Frame {
            quint64 object;
            Refs refs;
            quint64 next = 0;
            int height = 1;     // the longest chain from this object down
            quint64 parsed = 1; // objects in the parsed tree below, itself included
        };
        const auto tooMany = [&] {
            return refuse(error, QStringLiteral("expands to more than %1 objects").arg(maxObjects));
        };
        enum class Mark : quint8 { unseen, open, done };
        std::vector<Mark> marks(count_, Mark::unseen);
        std::vector<int> heights(count_, 0);
        std::vector<quint64> parsed(count_, 0);
        std::vector<Frame> stack;
        auto enter = [&](quint64 object) -> bool {
            if (int(stack.size()) + 1 > maxDepth) {
                return refuse(error, tooDeep(maxDepth));
            }
            const auto refs = refsOf(object);
            if (!refs) {
                return refuse(error, QStringLiteral("malformed binary property list"));
            }
            marks[object] = Mark::open;
            stack.push_back(Frame{object, *refs});
            return true;
        };
        if (!enter(top)) {
            return false;
        }
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.refs.count) {
                marks[frame.object] = Mark::done;
                heights[frame.object] = frame.height;
                parsed[frame.object] = frame.parsed;
                const int height = frame.height;
                const quint64 below = frame.parsed;
                stack.pop_back();
                if (!stack.empty()) {
                    stack.back().height = std::max(stack.back().height, height + 1);
                    if ((stack.back().parsed += below) > maxObjects) {
                        return tooMany();
                    }
                }
                continue;
            }
            const auto child = number(frame.refs.first + qsizetype(frame.next) * refSize_, refSize_);
            ++frame.next;
            if (!child || *child >= count_) {
                return refuse(error, QStringLiteral("malformed binary property list"));
            }
            switch (marks[*child]) {
            case Mark::open:
                return refuse(error, QStringLiteral("binary property list refers to itself"));
            case Mark::done:
                if (int(stack.size()) + heights[*child] > maxDepth) {
                    return refuse(error, tooDeep(maxDepth));
                }
                frame.height = std::max(frame.height, heights[*child] + 1);
                if ((frame.parsed += parsed[*child]) > maxObjects) {
                    return tooMany();
                }
                break;
            case Mark::unseen:
                if (!enter(*child)) {
                    return false;
                }
                break;
            }
        }
        return true;
    }

    const QByteArray& data_;
    int offsetSize_ = 0;
    int refSize_ = 0;
    quint64 count_ = 0;
    qsizetype table_ = 0;
};

} // namespace

bool isWithin(const QByteArray& data, int maxDepth, quint64 maxObjects, QString* error) {
    if (data.startsWith("bplist00")) {
        return BinaryWalk(data).run(maxDepth, maxObjects, error);
    }
    return xmlWithin(data, maxDepth, error);
}

} // namespace mosaro::PropertyListNesting
