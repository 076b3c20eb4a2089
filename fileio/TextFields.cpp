/*
 * Thin wrappers over the detail layout detection, field splitting and number parsing, converting
 * between the public TFieldLayout and detail's layout by copying the separator and decimal-comma
 * flag.
 */
#include "fileio/TextFields.h"

#include "FieldParsing.h"

namespace fileio {

TFieldLayout FieldLayoutOf(std::string_view line)
{
    const detail::TLayout layout = detail::LayoutOf(line);
    return {layout.separator, layout.decimalComma};
}

std::vector<std::string_view> SplitLineFields(std::string_view line, TFieldLayout layout, std::size_t limit)
{
    std::vector<std::string_view> fields;
    const std::string_view trimmed = detail::Trimmed(line);
    // A line that trims to nothing returns an empty vector without reaching the splitter.
    if (trimmed.empty())
        return fields;
    detail::SplitFields(trimmed, {layout.separator, layout.decimalComma}, limit, fields);
    return fields;
}

std::optional<double> ReadFieldNumber(std::string_view field, TFieldLayout layout)
{
    double value = 0;
    // Any problem other than None gives nullopt, so a value is returned only when parsing reports
    // none.
    if (detail::ParseField(field, layout.decimalComma, value) != core::TNumberProblem::None)
        return std::nullopt;
    return value;
}

}  // namespace fileio
