/*
 * Reads a tank grid cell's integer through ParseInteger, which takes "$" or "x" hex marks and the
 * int32 range as bounds, and gives the advice line for a refused cell.
 */
#include "ui/CellInteger.h"

#include "base/IntegerText.h"
#include "base/Text.h"

#include <limits>

namespace dravik::ui {

std::optional<int32_t> ParseCellInteger(std::string_view text) {
    const std::optional<int64_t> number =
        ParseInteger(text, THexMarks::DollarOrX, std::numeric_limits<int32_t>::min(),
                     std::numeric_limits<int32_t>::max());
    // The bounds passed are int32's own, so the cast keeps the value unchanged.
    return number ? std::optional<int32_t>(static_cast<int32_t>(*number)) : std::nullopt;
}

std::vector<std::string> CellRefusalAdvice(const std::exception& failure) {
    // Only a TCellRefusal, or a class derived from it, gets the line.
    if (dynamic_cast<const TCellRefusal*>(&failure) == nullptr) {
        return {};
    }
    return {Cp1251("В ячейке оставлено прежнее значение.")};
}

} // namespace dravik::ui
