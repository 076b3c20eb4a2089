#include "kinetics/Background.h"

#include <cmath>

#include "Checks.h"
#include "kinetics/KineticsErrors.h"

namespace kinetics {

void CheckBackground(const TBackground& background)
{
    switch (background.Kind) {
    case TBackgroundKind::None:
        return;
    case TBackgroundKind::Constant:
        detail::RequireFinite(background.A, "背景電流の A");
        return;
    case TBackgroundKind::Linear:
        detail::RequireFinite(background.A, "背景電流の A");
        detail::RequireFinite(background.B, "背景電流の B");
        return;
    case TBackgroundKind::Exponential:
        detail::RequireFinite(background.A, "背景電流の A");
        detail::RequireFinite(background.B, "背景電流の B");
        detail::RequireFinite(background.C, "背景電流の C");
        if (background.C == 0)
            throw EKineticsInput("背景電流の C は 0 以外にしてください");
        return;
    }
}

TBackgroundGradient BackgroundCurrentAndGradient(const TBackground& background, double T)
{
    CheckBackground(background);
    detail::CheckTemperature(T);
    TBackgroundGradient g;
    switch (background.Kind) {
    case TBackgroundKind::None:
        break;
    case TBackgroundKind::Constant:
        g.I = background.A;
        g.dA = 1;
        break;
    case TBackgroundKind::Linear:
        g.I = background.A + background.B * T;
        g.dA = 1;
        g.dB = T;
        break;
    case TBackgroundKind::Exponential: {
        const double growth = std::exp(T / background.C);
        g.I = background.A + background.B * growth;
        g.dA = 1;
        g.dB = growth;
        g.dC = -background.B * growth * (T / background.C) / background.C;
        break;
    }
    }
    if (!std::isfinite(g.I) || !std::isfinite(g.dB) || !std::isfinite(g.dC))
        throw EKineticsRange("背景電流が倍精度の範囲を超えます");
    return g;
}

double BackgroundCurrent(const TBackground& background, double T)
{
    return BackgroundCurrentAndGradient(background, T).I;
}

}  // namespace kinetics
