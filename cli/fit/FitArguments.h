// The fit's own options as typed, and what they become: the kinetics of the
// components, the background, the weights, the fixed and bounded parameters,
// the counts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fitting/FitModel.h"

namespace cli {

// A whole number from `lowest` to `highest`; throws EUsage naming `option`.
unsigned long long ReadCount(const std::string& text, const std::string& option, unsigned long long lowest,
                             unsigned long long highest);

// One of the component models of fitting/Types.h ("first"), or a comma list
// of them, one per component. Throws EUsage for an unknown name.
std::vector<fitting::TComponentModel> ParseModels(const std::string& text);

// A text of fitting/Types.h; throw EUsage for any other.
kinetics::TBackgroundKind ParseBackground(const std::string& text);
fitting::TWeighting ParseWeights(const std::string& text);

// "--fix E2=1.48,b1=2,Tm3": each name fixed at the value, or at its start
// value where none is given.
struct TFixSetting {
    fitting::TParameterName name;
    std::optional<double> value;
};
// "--bounds E=0.5:3,Tm2=400:": either side may be empty (the default).
struct TBoundSetting {
    fitting::TParameterName name;
    std::optional<double> lower, upper;
};

// Throw EUsage for a text that is not such a list (an unknown parameter
// name, a missing "=" or ":"); core::ENumberText for a value that is not a
// number.
std::vector<TFixSetting> ParseFixes(const std::string& text);
std::vector<TBoundSetting> ParseBounds(const std::string& text);

// Bounds first, then fixes, in the order given. Throws EFitInput for a name
// the model does not have.
void ApplySettings(fitting::TFitModel& model, const std::vector<TFixSetting>& fixes,
                   const std::vector<TBoundSetting>& bounds);

}  // namespace cli
