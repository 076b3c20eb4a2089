/*
 * Turns a FILE argument and the curve options into a TCurveFile. --columns and --celsius become
 * the reader's options; β comes from an "@BETA" suffix, else --beta, else the time column, in that
 * order; the area comes from --area. The file itself is read by fileio::ReadMeasuredCurve.
 */
#include "cli/common/CurveFile.h"

#include <cstdio>
#include <sys/stat.h>

#include "core/NumberReading.h"

namespace cli {

namespace {

// "T,I[,t[,σ]]" into the reader's columns.
void ReadColumns(const std::string& text, fileio::TCurveReadOptions& read)
{
    // No --columns keeps the reader's default columns.
    if (text.empty())
        return;
    const std::vector<double> numbers = ReadNumberList(text);
    const std::string message =
        "列の指定 '" + text + "' は T,I[,t[,σ]] の列番号（1 から、t と σ は 0 でなし）にしてください";
    if (numbers.size() < 2 || numbers.size() > 4)
        throw core::ETscError(message);
    // Entries fill these targets in list order, so a list of two leaves t and σ as the reader had
    // them.
    int* const targets[] = {&read.temperatureColumn, &read.currentColumn, &read.timeColumn, &read.sigmaColumn};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const double n = numbers[i];
        // Columns are counted from 1; a line holds far fewer than 10⁶.
        if (!(n == static_cast<double>(static_cast<long>(n)) && n >= (i < 2 ? 1 : 0) && n <= 1e6))
            throw core::ETscError(message);
        *targets[i] = static_cast<int>(n);
    }
}

bool NamesAFile(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

void AddCurveFileOptions(CLI::App& app, TCurveFileOptions& options)
{
    app.add_option("--beta", options.betaKPerMin, "heating rate [K/min] of every FILE without its own @BETA")
        ->type_name("K/MIN");
    app.add_option("--area", options.area, "electrode area S [m^2]")->type_name("M2");
    app.add_option("--columns", options.columns, "columns T,I[,t[,sigma]] from 1, 0 for none (default 1,2)")
        ->type_name("LIST");
    app.add_flag("--celsius", options.celsius, "temperatures in the file are in degrees Celsius");
}

fileio::TCurveReadOptions CurveReadOptions(const TCurveFileOptions& options)
{
    fileio::TCurveReadOptions read;
    ReadColumns(options.columns, read);
    read.temperatureUnit = options.celsius ? fileio::TTemperatureUnit::Celsius : fileio::TTemperatureUnit::Kelvin;
    return read;
}

TCurveFile ReadCurveFile(const std::string& argument, const TCurveFileOptions& options)
{
    const fileio::TCurveReadOptions read = CurveReadOptions(options);

    TCurveFile file;
    std::string path = argument;
    // The last "@" is the split point, so "a@b@2" gives the file "a@b" at 2 K/min. at > 0 keeps
    // "@5" a plain name, and an argument that names an existing file is never split.
    const std::size_t at = argument.rfind('@');
    if (at != std::string::npos && at > 0 && !NamesAFile(argument)) {
        // A name with an "@" of its own that is no heating rate: the reader
        // says the file is not there.
        try {
            file.betaKPerMin = ReadNumber(argument.substr(at + 1));
            file.betaSource = TBetaSource::Argument;
            path = argument.substr(0, at);
        } catch (const core::ENumberText& error) {
            // Only a suffix that is no number at all lets the whole argument stand as the path. A
            // number outside the double range still ends the command.
            if (error.Problem() != core::TNumberProblem::NotANumber)
                throw;
        }
    }
    file.area = ReadOptionalNumber(options.area);
    if (!file.betaKPerMin && !options.betaKPerMin.empty()) {
        file.betaKPerMin = ReadNumber(options.betaKPerMin);
        file.betaSource = TBetaSource::Option;
    }
    file.curve = fileio::ReadMeasuredCurve(path, read);
    // A time-column rate is taken only when it is above 0, and is converted to K/min.
    if (!file.betaKPerMin && file.curve.heatingRate && file.curve.heatingRate->betaKPerS > 0) {
        file.betaKPerMin = file.curve.heatingRate->BetaKPerMin();
        file.betaSource = TBetaSource::TimeColumn;
    }
    return file;
}

void ReportWarnings(const std::string& program, const fileio::TMeasuredCurve& curve)
{
    ReportWarnings(program, curve.warnings);
}

void ReportWarnings(const std::string& program, const std::vector<std::string>& warnings)
{
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "%s: %s\n", program.c_str(), warning.c_str());
}

}  // namespace cli
