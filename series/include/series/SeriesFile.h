// A series of measured curves of one sample, each with its thermal history:
// what a global fit and a joint inversion read.
//
// The series file is a table with a header line, one row per curve:
//   file,beta[,tstop][,dwell_T,dwell_t][,dose][,Tp,tp,Ep[,Td]]
// in any order (names case-sensitive: dwell_T is a temperature, dwell_t a
// time); file is the curve's path, relative to the series file's folder
// unless absolute; beta the heating rate (K/min); tstop the end of a partial
// heating before the recorded one; dwell_T and dwell_t a stay at a
// temperature (s); dose the relative filling; Tp, tp (s), Ep the
// polarisation of a dielectric and Td where its field is removed (Tp when
// empty). A field left empty is not given for that row. Fields are
// separated and numbers written as in the curve files
// (fileio/TextFields.h); blank lines and comment lines ("#", "%") are
// skipped. Temperatures are in the curve files' unit (K, or °C with
// TCurveReadOptions::temperatureUnit), and the curves are read with the
// same options.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/MeasuredCurve.h"
#include "kinetics/ThermalHistory.h"

namespace series {

struct TSeriesCurve {
    std::string file;      // as the series names it (or the argument)
    std::string path;      // the path read
    std::size_t line = 0;  // in the series file, from 1 (0: a FILE@BETA argument)
    fileio::TMeasuredCurve curve;
    kinetics::TThermalHistory history;

    // Where the recorded heating starts: the curve's lowest temperature.
    double T0() const;
};

struct TSeries {
    std::string path;  // the series file ("" for FILE@BETA arguments)
    std::vector<TSeriesCurve> curves;

    // Whether the series gives every curve's dose (the reader takes all or
    // none): the curves' populations are then in the ratios of their doses.
    bool doseGiven = false;

    bool IsPartialHeating() const;  // some curve has a tstop
};

// The largest series file, and the most curves a series holds.
constexpr std::size_t kMaxSeriesFileBytes = std::size_t(1) << 20;
constexpr std::size_t kMaxSeriesCurves = 1000;

// Reads the series file and every curve it names. Throws core::ETscError
// with a message naming the series file and, for a row, its line: no header
// or no data row, a header without file or beta, an unknown or repeated
// column, a row with more fields than the header, a field that is not a
// number, a curve file that cannot be read (the reader's own message), a β
// not above 0, a Tstop below the curve's first temperature, a dwell_T
// without dwell_t (or the reverse), a polarisation missing Tp, tp or Ep,
// any other history the kinetics refuse (kinetics::CheckHistory); a dose or
// polarisation given for some rows but not all (the curves would not be
// comparable).
TSeries ReadSeriesFile(const std::string& path, const fileio::TCurveReadOptions& options = {});

// The same for a text in memory: `name` stands for the file in messages,
// relative paths are taken from `folder`.
TSeries ParseSeries(std::string_view text, const std::string& name, const std::string& folder,
                    const fileio::TCurveReadOptions& options = {});

// Checks a series made otherwise (FILE@BETA arguments): the histories and
// that every curve has a β. Throws as ReadSeriesFile.
void CheckSeries(const TSeries& series);

}  // namespace series
