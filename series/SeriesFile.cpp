/*
 * Reads a series file: a text table whose header names columns from a fixed set and whose rows
 * each describe one measured curve and the thermal history that came before it. ReadSeriesFile
 * loads the text, turns its breaks into LF and passes it to ParseSeries, which runs a fresh
 * TReader over it. TReader skips comment lines and takes the first remaining line as the header
 * and as the field layout for every later line. It turns each later line into a TRow of string
 * views and checks that the dose and polarisation columns appear on all rows or on none. Only then
 * does it build each TSeriesCurve, reading its measured file relative to the series file's folder.
 * Every error names the series file and, where it can, the line.
 */
#include "series/SeriesFile.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Units.h"
#include "fileio/TextDecoding.h"
#include "fileio/TextFields.h"

namespace series {

namespace {

// The columns a series file may have, the one table of their names.
enum class TColumn { File, Beta, Tstop, DwellT, DwellTime, Dose, Tp, PolarisationTime, Ep, Td, Count };
// Indexed by TColumn's value, so the order here must match the enum; "dwell_T"/"dwell_t" and
// "Tp"/"tp" differ only by case, which ColumnOf keeps apart.
constexpr std::array<const char*, std::size_t(TColumn::Count)> kColumnNames = {
    "file", "beta", "tstop", "dwell_T", "dwell_t", "dose", "Tp", "tp", "Ep", "Td"};

// Exact, case-sensitive linear search: "beta" gives TColumn::Beta, "Beta" gives nullopt.
std::optional<TColumn> ColumnOf(std::string_view name)
{
    for (std::size_t c = 0; c < kColumnNames.size(); ++c) {
        if (name == kColumnNames[c])
            return TColumn(c);
    }
    return std::nullopt;
}

// Joins every accepted name as "file, beta, tstop, ..." so an unknown-column error can list them
// all.
std::string AllColumnNames()
{
    std::string text;
    for (const char* name : kColumnNames)
        text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

// An empty line, or one holding only spaces and tabs, also counts as a comment; other leading
// whitespace is not skipped.
bool IsComment(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#' || line[first] == '%';
}

// Names starting with '/' and empty names are kept as given, as is any name when the folder is
// empty; otherwise exactly one slash joins them, so "a.txt" with "data" or "data/" both give
// "data/a.txt".
std::string ResolvedPath(const std::string& file, const std::string& folder)
{
    if (file.empty() || file.front() == '/' || folder.empty())
        return file;
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

// "dir/s.csv" gives "dir", "/s.csv" gives "/", and "s.csv" gives "", which leaves curve files
// resolved against the working directory.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// One row's fields by column, empty where the row leaves one out.
struct TRow {
    // One-based and counted over every line, comments included, so messages match what an editor
    // shows.
    std::size_t line = 0;
    // The views point into the text passed to TReader::Read and must not outlive it.
    std::array<std::optional<std::string_view>, std::size_t(TColumn::Count)> fields;

    bool Has(TColumn column) const { return fields[std::size_t(column)].has_value(); }
};

class TReader {
public:
    TReader(const std::string& name, const std::string& folder, const fileio::TCurveReadOptions& options)
        : name_(name)
        , folder_(folder)
        , options_(options)
    {
    }

    // Splits the text into lines, stores the header and raw rows, and checks the all-or-none
    // column groups. Curves are built last, so a layout error is reported before any measured file
    // is opened.
    TSeries Read(std::string_view text)
    {
        TSeries series;
        series.path = name_;
        std::vector<std::optional<TColumn>> header;
        std::size_t lineNumber = 0;
        std::vector<TRow> rows;
        // Using <= reads a last line that has no newline; text ending in '\n' yields one empty
        // extra line, which IsComment skips.
        for (std::size_t begin = 0; begin <= text.size();) {
            std::size_t end = text.find('\n', begin);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(begin, end - begin);
            begin = end + 1;
            ++lineNumber;
            // Strips a CR so CRLF text also parses when ParseSeries is called directly, without
            // ReadSeriesFile's LF conversion.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (IsComment(line))
                continue;
            // layout_ must be set from the header before Header and Row run, since both split
            // fields with it.
            if (header.empty()) {
                layout_ = fileio::FieldLayoutOf(line);
                header = Header(line, lineNumber);
                continue;
            }
            rows.push_back(Row(line, lineNumber, header));
            // Checked after the push, so exactly kMaxSeriesCurves rows pass and the next row
            // throws.
            if (rows.size() > kMaxSeriesCurves)
                throw core::ETscError(Where() + ": 曲線は " + std::to_string(kMaxSeriesCurves) + " 本までです");
        }
        if (header.empty())
            throw core::ETscError(Where() + " に見出しの行 (file,beta,...) がありません");
        if (rows.empty())
            throw core::ETscError(Where() + " に曲線の行がありません");
        RequireAllOrNone(rows, {TColumn::Dose}, "dose");
        RequireAllOrNone(rows, {TColumn::Tp, TColumn::PolarisationTime, TColumn::Ep}, "分極 (Tp, tp, Ep)");
        // Reading the first row is enough, because the check above leaves dose on every row or on
        // none.
        series.doseGiven = rows.front().Has(TColumn::Dose);
        for (const TRow& row : rows)
            series.curves.push_back(Curve(row));
        return series;
    }

private:
    std::string Where() const { return "シリーズファイル " + name_; }
    std::string Where(std::size_t line) const { return Where() + " の " + std::to_string(line) + " 行目"; }

    // Maps each header field to its column in order; unknown or repeated names throw, and file and
    // beta must both appear.
    std::vector<std::optional<TColumn>> Header(std::string_view line, std::size_t lineNumber)
    {
        std::vector<std::optional<TColumn>> header;
        std::array<bool, std::size_t(TColumn::Count)> seen{};
        for (const std::string_view name : fileio::SplitLineFields(line, layout_)) {
            const std::optional<TColumn> column = ColumnOf(name);
            if (!column)
                throw core::ETscError(Where(lineNumber) + ": 列名 '" + std::string(name) + "' は使えません（" +
                                      AllColumnNames() + "）");
            if (seen[std::size_t(*column)])
                throw core::ETscError(Where(lineNumber) + ": 列 '" + std::string(name) + "' が二つあります");
            seen[std::size_t(*column)] = true;
            header.push_back(column);
        }
        if (!seen[std::size_t(TColumn::File)] || !seen[std::size_t(TColumn::Beta)])
            throw core::ETscError(Where(lineNumber) + ": 見出しには file と beta の列が必要です");
        return header;
    }

    TRow Row(std::string_view line, std::size_t lineNumber, const std::vector<std::optional<TColumn>>& header)
    {
        TRow row;
        row.line = lineNumber;
        // Asks for one more field than the header has, enough for the check below to spot a row
        // that is too long. A shorter row just leaves its trailing columns absent.
        const std::vector<std::string_view> fields = fileio::SplitLineFields(line, layout_, header.size() + 1);
        if (fields.size() > header.size())
            throw core::ETscError(Where(lineNumber) + ": 見出しより多くの欄があります");
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // An empty field is left absent, so "a.txt,,5" acts as if the middle column were not
            // written.
            if (!fields[i].empty())
                row.fields[std::size_t(*header[i])] = fields[i];
        }
        return row;
    }

    // Counts the present cells of the group over all rows. With 3 rows and the 3 polarisation
    // columns, 0 or 9 passes; a row that has Tp alone still makes the count 3 and fails. The error
    // names the first row that lacks any column of the group.
    void RequireAllOrNone(const std::vector<TRow>& rows, const std::vector<TColumn>& columns, const char* what)
    {
        std::size_t given = 0;
        for (const TRow& row : rows) {
            for (const TColumn column : columns)
                given += row.Has(column) ? 1u : 0u;
        }
        if (given == 0 || given == rows.size() * columns.size())
            return;
        for (const TRow& row : rows) {
            for (const TColumn column : columns) {
                if (!row.Has(column))
                    throw core::ETscError(
                        Where(row.line) + ": " + what +
                        " が一部の行にしかありません（全部の行に書くか、どの行にも書かないでください）");
            }
        }
    }

    // The caller must know the cell is present, since it is dereferenced unchecked. Text that
    // ReadFieldNumber rejects is reported with its column name and raw text.
    double Number(const TRow& row, TColumn column) const
    {
        const std::string_view field = *row.fields[std::size_t(column)];
        const std::optional<double> value = fileio::ReadFieldNumber(field, layout_);
        if (!value)
            throw core::ETscError(Where(row.line) + ": " + kColumnNames[std::size_t(column)] + " の '" +
                                  std::string(field) + "' は有限の数ではありません");
        return *value;
    }

    std::optional<double> OptionalNumber(const TRow& row, TColumn column) const
    {
        if (!row.Has(column))
            return std::nullopt;
        return Number(row, column);
    }

    // Only when the unit is Celsius is the value turned into kelvin, otherwise it is taken as
    // kelvin. It is applied to tstop, dwell_T, Tp and Td, never to beta, times, Ep or dose.
    double Temperature(double value) const
    {
        return options_.temperatureUnit == fileio::TTemperatureUnit::Celsius ? core::KFromCelsius(value) : value;
    }

    // Checks one row's values, fills its thermal history, then reads the measured file and checks
    // that history against the file's lowest temperature.
    TSeriesCurve Curve(const TRow& row) const
    {
        TSeriesCurve curve;
        curve.line = row.line;
        // The header guarantees these columns exist, but a row may still leave their cells empty.
        if (!row.Has(TColumn::File))
            throw core::ETscError(Where(row.line) + ": file が空です");
        if (!row.Has(TColumn::Beta))
            throw core::ETscError(Where(row.line) + ": beta が空です");
        kinetics::TThermalHistory& history = curve.history;
        history.BetaKPerMin = Number(row, TColumn::Beta);
        // Written as !(x > 0) so NaN is rejected along with zero and negative rates.
        if (!(history.BetaKPerMin > 0))
            throw core::ETscError(Where(row.line) + ": 昇温速度 beta は 0 より大きくしてください (指定値 " +
                                  core::ValueText(history.BetaKPerMin) + ")");
        if (const std::optional<double> tstop = OptionalNumber(row, TColumn::Tstop))
            history.TstopK = Temperature(*tstop);
        // A dwell needs both its temperature and its time in the same row, or neither.
        if (row.Has(TColumn::DwellT) != row.Has(TColumn::DwellTime))
            throw core::ETscError(Where(row.line) + ": 保持には dwell_T と dwell_t の両方が必要です");
        if (row.Has(TColumn::DwellT))
            history.Dwell =
                kinetics::TDwell{Temperature(Number(row, TColumn::DwellT)), Number(row, TColumn::DwellTime)};
        if (const std::optional<double> dose = OptionalNumber(row, TColumn::Dose))
            history.Dose = *dose;
        // Giving any one of Tp, tp or Ep makes the row polarised, and the block below then demands
        // all three.
        const bool polarised = row.Has(TColumn::Tp) || row.Has(TColumn::PolarisationTime) || row.Has(TColumn::Ep);
        if (row.Has(TColumn::Td) && !polarised)
            throw core::ETscError(Where(row.line) + ": Td は分極 (Tp, tp, Ep) と一緒に指定してください");
        if (polarised) {
            if (!row.Has(TColumn::Tp) || !row.Has(TColumn::PolarisationTime) || !row.Has(TColumn::Ep))
                throw core::ETscError(Where(row.line) + ": 分極には Tp, tp, Ep のすべてが必要です");
            kinetics::TPolarisation p;
            p.TpK = Temperature(Number(row, TColumn::Tp));
            p.TimeS = Number(row, TColumn::PolarisationTime);
            p.Ep = Number(row, TColumn::Ep);
            const std::optional<double> Td = OptionalNumber(row, TColumn::Td);
            // Without Td, depolarisation is taken to happen at the polarisation temperature Tp.
            p.TdK = Td ? Temperature(*Td) : p.TpK;
            history.Polarisation = p;
        }
        curve.file = std::string(*row.fields[std::size_t(TColumn::File)]);
        curve.path = ResolvedPath(curve.file, folder_);
        // The history check needs T0, the lowest measured temperature, so the file is read first.
        // Errors from either call are thrown again with this row's location in front.
        try {
            curve.curve = fileio::ReadMeasuredCurve(curve.path, options_);
            kinetics::CheckHistory(curve.history, curve.T0());
        } catch (const core::ETscError& error) {
            throw core::ETscError(Where(row.line) + ": " + error.what());
        }
        return curve;
    }

    // Used both in messages and as TSeries::path.
    std::string name_;
    // Folder against which relative curve file names are resolved.
    std::string folder_;
    fileio::TCurveReadOptions options_;
    // Set by Read from the header line; Header, Row and Number all depend on it.
    fileio::TFieldLayout layout_;
};

}  // namespace

// The lowest measured temperature, or 0 for a curve with no points.
double TSeriesCurve::T0() const
{
    return curve.T.empty() ? 0.0 : *std::min_element(curve.T.begin(), curve.T.end());
}

// True when at least one curve stops heating at a given tstop.
bool TSeries::IsPartialHeating() const
{
    return std::any_of(curves.begin(), curves.end(),
                       [](const TSeriesCurve& c) { return c.history.TstopK.has_value(); });
}

TSeries ParseSeries(std::string_view text, const std::string& name, const std::string& folder,
                    const fileio::TCurveReadOptions& options)
{
    // A new reader per call, so layout_ from one parse never leaks into another.
    TReader reader(name, folder, options);
    return reader.Read(text);
}

TSeries ReadSeriesFile(const std::string& path, const fileio::TCurveReadOptions& options)
{
    // The read is capped at kMaxSeriesFileBytes, and line breaks become LF before parsing.
    fileio::TDecodedText text = fileio::ReadTextFile(path, kMaxSeriesFileBytes);
    text.MakeLfBreaks();
    return ParseSeries(text.View(), path, FolderOf(path), options);
}

// Re-checks every history against its curve's lowest temperature, putting the curve's file name in
// front of the first error.
void CheckSeries(const TSeries& series)
{
    for (const TSeriesCurve& curve : series.curves) {
        try {
            kinetics::CheckHistory(curve.history, curve.T0());
        } catch (const core::ETscError& error) {
            throw core::ETscError("曲線 " + curve.file + ": " + error.what());
        }
    }
}

}  // namespace series
