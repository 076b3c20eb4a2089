// Measured curves from text files: the one reader that the commands, the fit
// and the window share.
//
// A file holds two or more columns separated by spaces, tabs, commas or
// semicolons; the separator of the first data line holds for the whole
// file. Where it is a semicolon or a tab, a decimal comma is accepted
// ("300,5;1,2E-12"); otherwise numbers are written with "." whatever the
// locale. Blank lines, comment lines (starting with "#" or "%") and the rest
// of a line after "#" are skipped, and so are header lines before the first
// data line; the last header line gives the column names. The program's own
// results files ("    T      I" lines with CR LF, perhaps after the header
// "%温度[K]     電流[A]") are such files. The text may be in any encoding of
// fileio/TextDecoding.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Units.h"

namespace fileio {

enum class TTemperatureUnit { Kelvin, Celsius };
enum class TTimeUnit { Seconds, Minutes };

struct TCurveReadOptions {
    // Columns, counted from 1; 0 for the optional ones means none.
    int temperatureColumn = 1;
    int currentColumn = 2;
    int timeColumn = 0;   // for the heating rate
    int sigmaColumn = 0;  // the standard deviation of each current, for weights
    TTemperatureUnit temperatureUnit = TTemperatureUnit::Kelvin;
    TTimeUnit timeUnit = TTimeUnit::Seconds;
};

// The heating rate a time column shows: the least-squares line T = a + β·t
// through the points in file order, and how far the points stray from it.
struct THeatingRateEstimate {
    double betaKPerS = 0;
    double standardError = 0;  // of betaKPerS, K/s
    double maxDeviation = 0;   // K: the largest |T − (a + β·t)|
    double rmsDeviation = 0;   // K
    double nonLinearity = 0;   // maxDeviation over the temperature span (0 for a straight line)

    double BetaKPerMin() const { return core::KPerMinFromKPerS(betaKPerS); }
};

struct TMeasuredCurve {
    std::string path;
    // One name per column of the data lines, from the header; all empty
    // when the file has no header that fits the columns.
    std::vector<std::string> columnNames;

    // The points in file order. T in K (converted from °C when asked), I as
    // the file has it, t in s (empty without a time column), sigma in the
    // current's unit (empty without a sigma column).
    std::vector<double> T;
    std::vector<double> I;
    std::vector<double> t;
    std::vector<double> sigma;
    // The file line of each point, from 1.
    std::vector<std::size_t> lines;

    // Whether every temperature is above the one before.
    bool increasing = true;
    // Things the user should know that do not stop the reading: a line
    // before the data that looked like damaged data but was skipped as a
    // header ("3OO", a NUL), a comma-separated file that may have decimal
    // commas, the first place where the temperature does not increase, a
    // heating rate that is not positive.
    std::vector<std::string> warnings;
    // With a time column.
    std::optional<THeatingRateEstimate> heatingRate;

    // The name of a column counted from 1 ("" when unknown).
    std::string ColumnName(int column) const;
};

// The fewest points a curve must have.
constexpr std::size_t kMinCurvePoints = 5;
// The largest file ReadMeasuredCurve accepts: room for 10^7 lines of a few
// columns.
constexpr std::size_t kMaxCurveFileBytes = std::size_t(1) << 30;
// The longest line it accepts: far more than any number of columns needs, and
// the most memory a line can take.
constexpr std::size_t kMaxCurveLineBytes = std::size_t(1) << 20;

// Reads the curve of the file `path`. Throws core::ETscError with a message that
// names the file and, where there is one, the line: the file cannot be
// opened or decoded, a line longer than kMaxCurveLineBytes, no line with
// numbers, fewer columns than asked for (one column), a field that is not a
// number (core/NumberReading.h; a value below the double range is its
// nearest double, one above refused), NaN or infinity, fewer than
// kMinCurvePoints points, a temperature at or below 0 K, a sigma that is not
// positive, a time column that does not change. Wrong options (a column
// below 1, two uses of one column) throw core::ETscError too.
TMeasuredCurve ReadMeasuredCurve(const std::string& path, const TCurveReadOptions& options = {});

// The same for a text already decoded to UTF-8; `name` stands for the file
// in messages.
TMeasuredCurve ParseMeasuredCurve(std::string_view text, const std::string& name,
                                  const TCurveReadOptions& options = {});

// A copy with the points in increasing temperature, for the analysis
// methods; points of equal temperature keep their file order. The file order
// is the one to fit in (real files have backward steps).
TMeasuredCurve SortedByTemperature(const TMeasuredCurve& curve);

}  // namespace fileio
