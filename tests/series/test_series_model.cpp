// The global model's exact Jacobian (the peak form's gradient carried
// through the history and the effective ν) against central differences of
// its residuals: first and general order, shared and per-curve parameters,
// partial heatings, dwells, doses, a background and the lag.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "SeriesModel.h"
#include "SeriesTestCurves.h"

namespace {

using namespace series::detail;
using namespace seriestest;

// Three noise-free curves of 50 points at 1, 5 and 20 K/min, so the histories differ. Curves 1 and
// 2 stop at Tm − 20, curves 0 and 1 dwell 300 s at Tm − 40, and the doses are 0.5, 1.5 and 2.5.
TEST(SeriesModel, JacobianMatchesCentralDifferences)
{
    const std::vector<TLevel> levels = {{1.0, 3e13, 1e9}};
    std::vector<TModelCurve> curves;
    TNormal normal(5);
    const double betas[] = {1.0, 5.0, 20.0};
    for (int k = 0; k < 3; ++k) {
        const double beta = betas[k];
        kinetics::TThermalHistory h;
        h.BetaKPerMin = beta;
        const double Tm = FirstOrderTm(levels[0], beta);
        if (k > 0)
            h.TstopK = Tm - 20;
        if (k < 2)
            h.Dwell = kinetics::TDwell{Tm - 40, 300};
        h.Dose = 0.5 + k;
        const series::TSeriesCurve c = MakeCurve(levels, h, Tm - 50, Tm + 30, 50, 0.0, normal, "x");
        TModelCurve m;
        m.T = c.curve.T;
        m.y = c.curve.I;
        // Uniform weights of 1e12 scale the residuals to the size of the currents, around 1e-12.
        m.w.assign(m.T.size(), 1e12);
        m.T0 = c.T0();
        m.betaKPerMin = beta;
        // Each curve carries as many histories as there are components.
        m.histories = {h, h};
        curves.push_back(m);
    }
    std::vector<TModelComponent> components(2);
    // Component 1 is general order, so its b slot is exercised beside the first-order component 0.
    components[1].model = fitting::TComponentModel::GeneralOrder;
    components[1].kinetics = kinetics::TKinetics::GeneralOrder;
    // Component 0 shares E, log₁₀ ν and its population across the curves. Component 1 shares E and
    // b but has log₁₀ ν and the population on each curve; the log₁₀ ν slots are listed in curve
    // order 1, 0, 2. Each curve has background A and B slots, and a lag slot follows. That makes
    // 18 slots, one for each entry of x.
    const std::vector<TSlot> slots = {
        {TSlotKind::E, 0, kNone},      {TSlotKind::LogNu, 0, kNone},  {TSlotKind::Population, 0, kNone},
        {TSlotKind::E, 1, kNone},      {TSlotKind::LogNu, 1, 1},      {TSlotKind::LogNu, 1, 0},
        {TSlotKind::LogNu, 1, 2},      {TSlotKind::b, 1, kNone},      {TSlotKind::Population, 1, 0},
        {TSlotKind::Population, 1, 1}, {TSlotKind::Population, 1, 2}, {TSlotKind::A, kNone, 0},
        {TSlotKind::B, kNone, 0},      {TSlotKind::A, kNone, 1},      {TSlotKind::B, kNone, 1},
        {TSlotKind::A, kNone, 2},      {TSlotKind::B, kNone, 2},      {TSlotKind::Lag, kNone, kNone},
    };
    const TSeriesModel model(curves, components, kinetics::TBackgroundKind::Linear, kArea, slots);
    const std::vector<double> x = {1.0, 13.4, 1e9,   1.1,   14.0,  14.1,   13.9,  1.6,   5e8,
                                   6e8, 7e8,  1e-13, 1e-16, 2e-13, -1e-16, 3e-13, 1e-15, 3.0};
    const std::size_t n = model.ResidualCount(), p = x.size();
    ASSERT_EQ(model.ParameterCount(), p);
    // The Jacobian is held column by column, with column k at columns[k·n]. One pointer per
    // parameter is passed to Evaluate.
    std::vector<double> r(n), columns(n * p);
    std::vector<double*> pointers;
    for (std::size_t k = 0; k < p; ++k)
        pointers.push_back(columns.data() + k * n);
    ASSERT_TRUE(model.Evaluate(x.data(), r.data(), pointers.data()));
    for (std::size_t k = 0; k < p; ++k) {
        SCOPED_TRACE("slot " + std::to_string(k));
        // The step is relative, with a floor of 1. For example, Nt = 1e9 steps by 1e3, and E = 1.0
        // steps by 1e-6. A, at 1e-13, also steps by 1e-6, which is exact for a linear background.
        const double h = 1e-6 * std::fmax(std::fabs(x[k]), 1.0);
        std::vector<double> xp = x, xm = x, rp(n), rm(n);
        xp[k] += h;
        xm[k] -= h;
        // A null Jacobian pointer asks for residuals only.
        ASSERT_TRUE(model.Evaluate(xp.data(), rp.data(), nullptr));
        ASSERT_TRUE(model.Evaluate(xm.data(), rm.data(), nullptr));
        double worst = 0, size = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double difference = (rp[i] - rm[i]) / (2 * h);
            worst = std::fmax(worst, std::fabs(difference - columns[k * n + i]));
            size = std::fmax(size, std::fabs(difference));
        }
        // Every slot must move some residual, and the analytic column must agree with the central
        // difference to 1e-6 of that column's largest value.
        EXPECT_GT(size, 0);
        EXPECT_LT(worst, 1e-6 * size);
    }
}

}  // namespace
