// How many components the curve justifies: fits of N − 1, N and N + 1
// components compared by reduced χ², AIC and BIC.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fitting/Fit.h"
#include "fitting/StartValues.h"

namespace fitting {

struct TScanEntry {
    std::size_t components = 0;
    std::optional<TFitResult> result;  // empty when this model could not be fitted
    std::string error;                 // why not
};

struct TModelScan {
    std::vector<TScanEntry> entries;  // by number of components
    std::size_t given = 0;            // the index of the entry with the N components given
};

// The user's fixes and bounds, applied to a model made from these peaks.
using TConfigure = std::function<void(TFitModel&, const std::vector<TStartPeak>&)>;

// Fits the model of `peaks` (N components), the same without its least
// prominent peak (N − 1, when N > 1) and with one more where the N fit
// leaves the most residual (N + 1, up to kMaxComponents). `models` as for
// MakeFitModel (one per peak: the removed one's goes, the added one takes
// its nearest neighbour's); `configure` applies the user's fixes and bounds
// to each model (an EFitInput it throws marks that entry, e.g. E5 in the
// four-component model). The time of `options` is shared out among the
// fits; a cancel stops them all. Throws EFitInput when the N model itself
// cannot be made or fitted.
TModelScan ScanComponentCount(const TFitData& data, const std::vector<TStartPeak>& peaks,
                              const std::vector<TComponentModel>& models, kinetics::TBackgroundKind background,
                              const TFitOptions& options, const TConfigure& configure = {});

}  // namespace fitting
