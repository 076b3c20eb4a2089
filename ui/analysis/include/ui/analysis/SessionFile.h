// The analysis window's session file: the curves (their files, or the
// points of a curve handed over by the first window), β and S, each curve's
// model (kinetics, start values, fixed parameters, bounds), weights and the
// last fit's result, as one JSON document, so that a fit can be resumed and
// reported. Curves read from files are read from them again on opening: the
// session refers to the measurement, it does not copy it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "fitting/Fit.h"
#include "ui/analysis/AnalysisData.h"

namespace ui {

// A session file that cannot be read: what() names the file and the fault.
class ESessionFile : public core::ETscError {
public:
    using core::ETscError::ETscError;
};

struct TSession {
    std::vector<TAnalysisCurve> curves;
    int current = -1;
    std::size_t starts = fitting::kDefaultStarts;
};

// "tscsim-analysis-session" documents, version 1.
std::string SessionJson(const TSession& session);

// Reads the document written by SessionJson; a relative file path is taken
// from the session file's folder `folder`. Throws ESessionFile (not JSON,
// not a session, a value of the wrong kind) and what LoadCurveFile throws
// for a curve file that cannot be read.
TSession ParseSession(const std::string& text, const std::string& folder);
TSession ReadSessionFile(const std::string& path);

}  // namespace ui
