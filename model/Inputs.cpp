#include "model/Inputs.h"

#include "core/PhysicalConstants.h"
#include "core/Units.h"

#include "model/FloatEnvironment.h"
#include "model/NumberText.h"

namespace model {

void ReadTscInputs(const TTscInputTexts& texts, TTscParameters& p)
{
    // One sixtieth held in extended precision, the product rounded once.
    const long double perMinute = 1.0L / static_cast<long double>(core::kSecondsPerMinute);
    const long double q = core::kElementaryCharge;

    p.Et = StoreDouble(TextToNumber(texts.Et));
    p.Et = StoreDouble(p.Et * q);
    p.Nt = StoreDouble(TextToNumber(texts.Nt));
    p.Nt = StoreDouble(p.Nt * static_cast<long double>(core::kSquareCentimetresPerSquareMetre));
    p.BetaKPerS = StoreDouble(TextToNumber(texts.BetaKPerMin));
    p.BetaKPerS = StoreDouble(p.BetaKPerS * perMinute);
    p.Vt = StoreDouble(TextToNumber(texts.Vt));
    p.T0 = StoreDouble(TextToNumber(texts.T0));
    p.Tend = StoreDouble(TextToNumber(texts.Tend));
    p.S = StoreDouble(TextToNumber(texts.S));
}

}  // namespace model
