#include "analysis/WindowInputs.h"

#include "model/FloatEnvironment.h"
#include "model/NumberText.h"

namespace analysis {

TWindowTrap ReadWindowTrap(const model::TTscInputTexts& texts)
{
    const auto read = [](const std::string& text) { return model::StoreDouble(model::TextToNumber(text)); };
    TWindowTrap w;
    w.Trap.Kinetics = kinetics::TKinetics::FirstOrder;
    w.Trap.E = read(texts.Et);
    w.Trap.Nt = read(texts.Nt);
    w.Heating.BetaKPerMin = read(texts.BetaKPerMin);
    w.Trap.Nu = read(texts.Vt);
    w.Heating.T0 = read(texts.T0);
    w.Tend = read(texts.Tend);
    w.Heating.S = read(texts.S);
    if (w.Heating.T0 > w.Tend) {
        const double t = w.Heating.T0;
        w.Heating.T0 = w.Tend;
        w.Tend = t;
    }
    return w;
}

}  // namespace analysis
