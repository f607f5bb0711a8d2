/*
 * Formats a fractional board position as readable text, the row before the column.
 */
#include "screens/debug/widgets/visual_position.h"

#include "platform/number_format.h"

namespace zd {

std::string VisualPosition::toString() const {
    return "VisualPosition(" + formatNumber(row) + ", " + formatNumber(col) + ")";
}

} // namespace zd
