#pragma once

// Property lists of the odd kinds that turn up on real disks, made on the
// spot: nested far deeper than any real one, or referring to themselves.

#include <QByteArray>
#include <QtEndian>

namespace mosaro::test {

// <plist> holding levels nested arrays (or dictionaries with one key each).
inline QByteArray deepXmlPropertyList(int levels, bool dictionaries = false) {
    const QByteArray open = dictionaries ? "<dict><key>k</key>" : "<array>";
    const QByteArray close = dictionaries ? "</dict>" : "</array>";
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";
    out.reserve(out.size() + levels * (open.size() + close.size()) + 64);
    for (int i = 0; i < levels; ++i) {
        out += open;
    }
    out += dictionaries ? "<true/>" : "<string>bottom</string>";
    for (int i = 0; i < levels; ++i) {
        out += close;
    }
    out += "</plist>\n";
    return out;
}

// A binary list of `levels` arrays, each holding the next (the last one
// empty). With `cycle`, the last array holds the first instead.
inline QByteArray deepBinaryPropertyList(int levels, bool cycle = false) {
    QByteArray out = "bplist00";
    QByteArray offsets;
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    for (int i = 0; i < levels; ++i) {
        offsets += be32(quint32(out.size()));
        if (i + 1 < levels) {
            out += char(0xA1);
            out += be32(quint32(i + 1));
        } else if (cycle) {
            out += char(0xA1);
            out += be32(0);
        } else {
            out += char(0xA0);
        }
    }
    const quint32 table = quint32(out.size());
    out += offsets;
    QByteArray trailer(32, '\0');
    trailer[6] = 4; // offset size
    trailer[7] = 4; // reference size
    qToBigEndian(quint64(levels), trailer.data() + 8);
    qToBigEndian(quint64(0), trailer.data() + 16);
    qToBigEndian(quint64(table), trailer.data() + 24);
    return out + trailer;
}

} // namespace mosaro::test
