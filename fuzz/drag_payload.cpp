// Text dropped on the grid, from us or from another program. Whatever reads
// as a payload must be written back by us as the same items.

#include "support/FuzzSupport.h"
#include "views/grid/DragData.h"

using namespace mosaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const DragDataParser parser;
    const bool multi = parser.isMultiDrag(text);
    if (const auto item = parser.parse(text)) {
        const auto again = parser.parse(DragDataWriter::singlePayload(*item));
        fuzz::check(again && again->id == item->id, "a single payload does not read back");
    }
    if (const auto items = parser.parseMultiDrag(text)) {
        fuzz::check(multi, "a multi-item payload not recognised as one");
        const auto again = parser.parseMultiDrag(DragDataWriter::multiPayload(*items));
        fuzz::check(again && again->size() == items->size(), "a multi-item payload does not read back");
        for (std::size_t i = 0; i < items->size(); ++i) {
            fuzz::check((*again)[i].id == (*items)[i].id, "a multi-item payload changed its ids");
        }
    }
    return 0;
}
