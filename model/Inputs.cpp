#include "model/Inputs.h"

#include "model/FloatEnvironment.h"
#include "model/NumberText.h"

void ReadTscInputs(const TTscInputTexts& texts, TTscParameters& p)
{
    // One sixtieth held in extended precision, the product rounded once.
    const long double perMinute = 1.0L / 60.0L;
    const long double q = kElementaryCharge;

    p.Et = StoreDouble(TextToNumber(texts.Et));
    p.Et = StoreDouble(p.Et * q);
    p.Nt = StoreDouble(TextToNumber(texts.Nt));
    p.Nt = StoreDouble(p.Nt * 1e4L);
    p.Beta = StoreDouble(TextToNumber(texts.Beta));
    p.Beta = StoreDouble(p.Beta * perMinute);
    p.Vt = StoreDouble(TextToNumber(texts.Vt));
    p.T0 = StoreDouble(TextToNumber(texts.T0));
    p.Tend = StoreDouble(TextToNumber(texts.Tend));
    p.S = StoreDouble(TextToNumber(texts.S));
}
