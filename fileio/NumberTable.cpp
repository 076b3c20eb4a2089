#include "fileio/NumberTable.h"

#include "FieldParsing.h"
#include "core/Errors.h"
#include "fileio/TextDecoding.h"

namespace fileio {

using namespace detail;

namespace {

using TFields = std::vector<std::string_view>;

std::string ColumnsText(std::size_t minColumns, std::size_t maxColumns)
{
    if (minColumns == maxColumns)
        return std::to_string(minColumns);
    return std::to_string(minColumns) + "–" + std::to_string(maxColumns);
}

}  // namespace

TNumberTable ParseNumberTable(std::string_view text, const std::string& name, std::size_t minColumns,
                              std::size_t maxColumns)
{
    TNumberTable table;
    const std::string columns = ColumnsText(minColumns, maxColumns);
    TFields fields;
    bool started = false;
    TLayout layout;
    std::size_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines end at LF, CR LF or a lone CR.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++number;
        line = Trimmed(line);
        if (line.empty() || line.front() == '#' || line.front() == '%')
            continue;
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        const TLayout lineLayout = started ? layout : LayoutOf(line);
        SplitFields(line, lineLayout, maxColumns + 1, fields);
        std::vector<double> row;
        std::string_view bad;
        core::TNumberProblem problem = core::TNumberProblem::None;
        for (const std::string_view field : fields) {
            double value = 0;
            problem = ParseField(field, lineLayout.decimalComma, value);
            if (problem != core::TNumberProblem::None) {
                bad = field;
                break;
            }
            row.push_back(value);
        }
        const std::string at = "ファイル " + name + " の " + std::to_string(number) + " 行目: ";
        if (problem == core::TNumberProblem::NotANumber && !started) {
            // A header line, unless it looks like a damaged row, which would
            // be lost unseen.
            const bool rowSized = fields.size() >= minColumns && fields.size() <= maxColumns;
            const std::string reason = DamagedHeaderReason(line, rowSized ? fields : TFields(), bad);
            if (!reason.empty())
                table.warnings.push_back(SkippedHeaderWarning(at, reason));
            continue;
        }
        if (problem != core::TNumberProblem::None)
            throw core::ETscError(at + core::NumberProblemText(Printable(bad), problem));
        if (row.size() < minColumns || row.size() > maxColumns) {
            throw core::ETscError(
                at + "数が " + std::to_string(fields.size() > maxColumns ? fields.size() : row.size()) +
                (fields.size() > maxColumns ? " 個以上" : " 個") + "あります（" + columns + " 個必要です）");
        }
        started = true;
        layout = lineLayout;
        table.rows.push_back(std::move(row));
        table.lines.push_back(number);
    }
    if (table.rows.empty())
        throw core::ETscError("ファイル " + name + " には数値の行がありません");
    return table;
}

TNumberTable ReadNumberTable(const std::string& path, std::size_t minColumns, std::size_t maxColumns)
{
    const TDecodedText text = ReadTextFile(path, kMaxNumberTableBytes);
    std::string_view view = text.View();
    return ParseNumberTable(view, path, minColumns, maxColumns);
}

}  // namespace fileio
