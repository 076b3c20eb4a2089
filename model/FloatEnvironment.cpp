#include "model/FloatEnvironment.h"

#include <cfenv>
#include <fpu_control.h>

namespace model {

void SetFloatEnvironment()
{
    // Masks every trap for both x87 and SSE, rounding to nearest.
    std::fesetenv(FE_DFL_ENV);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    // The x87 precision control: a library or a previous fault may have left
    // it at double; the digits need the full 64-bit significand.
    constexpr fpu_control_t kPrecisionBits = _FPU_EXTENDED | _FPU_DOUBLE | _FPU_SINGLE;
    constexpr fpu_control_t kRoundingBits = _FPU_RC_NEAREST | _FPU_RC_DOWN | _FPU_RC_UP | _FPU_RC_ZERO;
    constexpr fpu_control_t kAllMasks =
        _FPU_MASK_IM | _FPU_MASK_DM | _FPU_MASK_ZM | _FPU_MASK_OM | _FPU_MASK_UM | _FPU_MASK_PM;
    fpu_control_t cw = 0;
    _FPU_GETCW(cw);
    cw = static_cast<fpu_control_t>((cw & ~kPrecisionBits & ~kRoundingBits) | _FPU_EXTENDED | _FPU_RC_NEAREST |
                                    kAllMasks);
    _FPU_SETCW(cw);
}

}  // namespace model
