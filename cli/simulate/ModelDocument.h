// The model document of tscsim-simulate: one JSON object with the sample,
// the traps, the recombination centres, the initial band densities and the
// stages of the thermal history (README, "The simulation command"), read
// into the engine's typed model.
#pragma once

#include <string>
#include <string_view>

#include "rates/Model.h"

namespace cli {

// The document in `text`; `name` is how messages call it (the file's path).
// Throws core::ETscError with a message that names the entry and carries the
// value: text that is not JSON (with its line and column), a key the
// document does not have or has twice, a value of the wrong type, a missing
// key, a value the engine refuses (rates::CheckModel), or no heating stage
// that is recorded.
rates::TModel ParseModelDocument(std::string_view text, const std::string& name);

// The document in the file `path` (a regular file of at most 16 MiB).
rates::TModel ReadModelDocument(const std::string& path);

}  // namespace cli
