// Measured-curve files on the command line, as every command that reads them
// takes them: FILE or FILE@BETA arguments and the options
//   --beta K/min   heating rate (for every file without its own @BETA)
//   --area M2      electrode area
//   --columns LIST T,I[,t[,σ]]: the columns of temperature, current, and
//                  optionally time (s) and the currents' deviation, from 1;
//                  0 for an optional one that is not there (default 1,2)
//   --celsius      temperatures in °C
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/common/Command.h"
#include "fileio/MeasuredCurve.h"

namespace cli {

// The options' texts as typed; ReadCurveFile reads them.
struct TCurveFileOptions {
    std::string betaKPerMin;
    std::string area;
    std::string columns;
    bool celsius = false;
};

void AddCurveFileOptions(CLI::App& app, TCurveFileOptions& options);

// Where a curve's heating rate came from.
enum class TBetaSource { None, Argument, Option, TimeColumn };

struct TCurveFile {
    fileio::TMeasuredCurve curve;  // in file order
    std::optional<double> betaKPerMin;
    TBetaSource betaSource = TBetaSource::None;
    std::optional<double> area;  // m²
};

// The reader's options that --columns and --celsius give (a series file's
// curves are read with them too). Throws core::ETscError for a --columns
// list that is not valid.
fileio::TCurveReadOptions CurveReadOptions(const TCurveFileOptions& options);

// Reads one FILE argument. "path@BETA" gives that file's heating rate (K/min)
// when BETA is a number and "path@BETA" itself names no file; else --beta,
// else the heating rate of the file's time column. Throws core::ETscError (the
// reader's message naming the file and line, or a value that is not valid).
// The reader's warnings are in curve.warnings, not yet reported.
TCurveFile ReadCurveFile(const std::string& argument, const TCurveFileOptions& options);

// The reader's warnings on standard error, one a line, after "<program>: ".
void ReportWarnings(const std::string& program, const fileio::TMeasuredCurve& curve);
// The same for any reader's warnings.
void ReportWarnings(const std::string& program, const std::vector<std::string>& warnings);

}  // namespace cli
