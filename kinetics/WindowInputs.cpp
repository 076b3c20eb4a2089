#include "kinetics/WindowInputs.h"

#include "model/FloatEnvironment.h"
#include "model/NumberText.h"

namespace kinetics {

TWindowTrap ReadWindowTrap(const TTscInputTexts& texts)
{
    const auto read = [](const std::string& text) { return StoreDouble(TextToNumber(text)); };
    TWindowTrap w;
    w.Trap.Kinetics = TKinetics::FirstOrder;
    w.Trap.E = read(texts.Et);
    w.Trap.Nt = read(texts.Nt);
    w.Heating.Beta = read(texts.Beta);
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

}  // namespace kinetics
