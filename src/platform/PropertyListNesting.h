#pragma once

// How deeply a property list nests its arrays and dictionaries, measured on
// the raw bytes before any parser sees them: a parser that recurses once per
// level would run out of stack on a file nested thousands of levels deep, and
// one that copies shared objects would run out of memory.

#include <QByteArray>
#include <QString>

namespace mosaro::PropertyListNesting {

// True when no chain of nested containers is deeper than maxDepth. XML counts
// element nesting (the <plist> element included). Binary lists follow the
// object references from the top object; they are also refused when their
// shared objects, copied for each reference as a parser does, would make more
// than maxObjects objects, and for a reference cycle or a reference that
// points outside the data. False comes with the reason in error.
bool isWithin(const QByteArray& data, int maxDepth, quint64 maxObjects, QString* error = nullptr);

} // namespace mosaro::PropertyListNesting
