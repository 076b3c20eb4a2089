// What tscsim-simulate prints: the recorded rows as CSV, or the whole result
// as one JSON document (README, "The simulation command").
#pragma once

#include <string>

#include "cli/common/Json.h"
#include "rates/Simulation.h"

namespace cli {

// The header t,T,nc,TL,I_released,I_conduction,n1,…,nI,m1,…,mJ and one line
// per row, every number in its shortest form that reads back to the same
// double, "." whatever the locale.
std::string SimulationCsv(const rates::TSimulation& simulation);

// {"rows": {"stage", "t", "T", "nc", "nv", "TL", "I_released", "I_conduction",
//  "n1", …, "m1", …}, "stages": [{"stage", "start", "end"}], "neutrality",
//  "steps"}: each row key holds one array over the rows, stages count from 1.
TJson SimulationJson(const rates::TModel& model, const rates::TSimulation& simulation);

}  // namespace cli
