// Curves of known traps, without noise, fitted back from start values away
// from the truth: every kinetics, every background, and ν and Nt against
// the trap the curve was made from. First and general order come from the
// closed forms evaluated in long double apart from the library
// (analysis/ExactCurves.h), the Gaussian and the backgrounds from the
// kinetics library's own curves (tested against 40-digit values).
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FitTestCurves.h"
#include "analysis/ExactCurves.h"
#include "fitting/Fit.h"
#include "kinetics/Trap.h"

namespace {

using namespace fitting;
using kinetics::TKinetics;

// What a curve was made from: each trap by its peak (and, where known, its
// ν and Nt), and the background.
struct TTruth {
    TFitData data;
    double T0 = 0;
    double beta = 0;  // K/min
    double area = 0;  // m²
    std::vector<kinetics::TPeak> peaks;
    std::vector<double> nu, Nt;  // per peak; empty: not judged
    kinetics::TBackground background;
};

// A trap of the closed forms sampled from T0 + 15 K to 130 K past its peak
// at 1 K steps.
TTruth FromExactTrap(const exact::TTrap& trap, kinetics::TKinetics kinetics)
{
    TTruth t;
    const exact::Real Tm = exact::PeakTemperature(trap, trap.T0 + 1, 2000);
    const exact::TSamples s = exact::Sample(trap, trap.T0 + 15, Tm + 130, 1);
    t.data = TFitData{s.T, s.I, {}};
    t.T0 = double(trap.T0);
    t.beta = exact::KelvinPerMinute(trap.beta);
    t.area = double(trap.S);
    t.peaks.push_back(fittest::Peak(kinetics, double(trap.Current(Tm)), double(Tm), double(trap.E), double(trap.b)));
    t.nu.push_back(double(trap.nu));
    t.Nt.push_back(double(trap.n0) / 1e4);  // 1/m² to 1/cm²
    return t;
}

TTruth FirstOrder()
{
    exact::TTrap trap = exact::FirstOrderPeakingAt(420, 32, 0.5);
    return FromExactTrap(trap, kinetics::TKinetics::FirstOrder);
}

TTruth GeneralOrder(exact::Real b)
{
    exact::TTrap trap;
    trap.E = 1.2;
    trap.nu = 1e13;
    trap.b = b;
    trap.beta = 1;
    trap.T0 = 330;
    return FromExactTrap(trap, kinetics::TKinetics::GeneralOrder);
}

// The kinetics library's curve of traps and a background, T0 at the first
// point.
TTruth FromKinetics(const std::vector<kinetics::TTrap>& traps, const kinetics::TBackground& background,
                    const std::vector<double>& T)
{
    kinetics::TGlowCurveModel model;
    model.Heating.T0 = T.front();
    model.Heating.BetaKPerMin = 2;
    model.Heating.S = 1e-6;
    for (const kinetics::TTrap& trap : traps)
        model.Components.push_back(trap);
    model.Background = background;
    TTruth t;
    t.data = fittest::Sampled(model, T);
    t.T0 = model.Heating.T0;
    t.beta = model.Heating.BetaKPerMin;
    t.area = model.Heating.S;
    for (const kinetics::TTrap& trap : traps) {
        t.peaks.push_back(kinetics::PeakOf(trap, model.Heating));
        t.nu.push_back(trap.Nu);
        t.Nt.push_back(trap.Nt);
    }
    t.background = background;
    return t;
}

kinetics::TTrap Trap(kinetics::TKinetics kinetics, double E, double nu, double Nt, double b = 1, double sigma = 0)
{
    kinetics::TTrap trap;
    trap.Kinetics = kinetics;
    trap.E = E;
    trap.Nu = nu;
    trap.Nt = Nt;
    trap.b = b;
    trap.Sigma = sigma;
    return trap;
}

TTruth Gaussian()
{
    return FromKinetics({Trap(kinetics::TKinetics::Gaussian, 1.0, 1e11, 1e12, 1, 0.06)}, {},
                        fittest::Grid(300, 480, 2));
}

// Two overlapping first-order peaks on a background.
TTruth TwoPeaksOn(kinetics::TBackgroundKind kind)
{
    kinetics::TBackground background;
    background.Kind = kind;
    switch (kind) {
    case kinetics::TBackgroundKind::Constant:
        background.A = 2e-13;
        break;
    case kinetics::TBackgroundKind::Linear:
        background.A = -1e-13;
        background.B = 1e-15;
        break;
    case kinetics::TBackgroundKind::Exponential:
        background.A = 1e-13;
        background.B = 2e-15;
        background.C = 60;
        break;
    case kinetics::TBackgroundKind::None:
        break;
    }
    return FromKinetics({Trap(kinetics::TKinetics::FirstOrder, 0.9, 1e10, 1e12),
                         Trap(kinetics::TKinetics::FirstOrder, 1.05, 1e11, 6e11)},
                        background, fittest::Grid(300, 480, 1));
}

struct TRecoveryCase {
    const char* name;
    std::function<TTruth()> make;
    TComponentModel model;
};

void PrintTo(const TRecoveryCase& c, std::ostream* out)
{
    *out << c.name;
}

class KnownTraps : public ::testing::TestWithParam<TRecoveryCase> { };

// Start values away from the truth: Im by +15 %, Tm by +2 K, E by −6 %, b
// and σ by +20 %, the background's A and B by +30 %, C by −15 %.
TFitModel StartModel(const TTruth& truth, TComponentModel kind)
{
    TFitModel model;
    for (const kinetics::TPeak& p : truth.peaks) {
        model.components.push_back(
            fittest::Component(kind, 1.15 * p.Im, p.Tm + 2, 0.94 * p.E, std::min(1.2 * p.b, 2.9), 1.2 * p.Sigma));
    }
    model.background.kind = truth.background.Kind;
    model.background.A.value = 1.3 * truth.background.A;
    model.background.B.value = 1.3 * truth.background.B;
    model.background.C.value = 0.85 * truth.background.C;
    return model;
}

TEST_P(KnownTraps, AreFoundAgain)
{
    const TRecoveryCase& c = GetParam();
    const TTruth truth = c.make();
    TFitOptions options;
    options.T0 = truth.T0;
    options.betaKPerMin = truth.beta;
    options.area = truth.area;
    options.starts = c.model == TComponentModel::Gaussian ? 1 : 8;
    const TFitResult result = FitCurve(truth.data, StartModel(truth, c.model), options);

    EXPECT_TRUE(result.converged) << result.solverMessage;
    EXPECT_EQ(result.errors, TErrorsStatus::Computed);
    EXPECT_LT(result.fom, 1e-5);
    ASSERT_EQ(result.components.size(), truth.peaks.size());
    for (std::size_t i = 0; i < truth.peaks.size(); ++i) {
        SCOPED_TRACE("peak " + std::to_string(i + 1));
        const kinetics::TPeak& p = truth.peaks[i];
        const TComponentResult& r = result.components[i];
        EXPECT_NEAR(r.Im.value / p.Im, 1, 1e-6);
        EXPECT_NEAR(r.Tm.value, p.Tm, 1e-4);
        EXPECT_NEAR(r.E.value, p.E, 1e-5);
        if (c.model == TComponentModel::GeneralOrder) {
            ASSERT_TRUE(r.b);
            EXPECT_NEAR(r.b->value, p.b, 1e-5);
        }
        if (c.model == TComponentModel::SecondOrder) {
            ASSERT_TRUE(r.b);
            EXPECT_EQ(r.b->value, 2);
            EXPECT_FALSE(r.b->free);
        }
        if (c.model == TComponentModel::Gaussian) {
            ASSERT_TRUE(r.sigma);
            EXPECT_NEAR(r.sigma->value, p.Sigma, 1e-5);
        }
        // ν rests on exp(E/kTm): a relative error of E grows by E/kTm ≈ 30.
        ASSERT_TRUE(r.nu);
        EXPECT_NEAR(std::log(r.nu->value / truth.nu[i]), 0, 1e-3);
        ASSERT_TRUE(r.nu->error);
        ASSERT_TRUE(r.Nt);
        EXPECT_NEAR(r.Nt->value / truth.Nt[i], 1, 1e-5);
        ASSERT_TRUE(r.Nt->error);
        EXPECT_TRUE(r.atBound.empty());
    }
    const kinetics::TBackground& b = truth.background;
    const double scale = *std::max_element(truth.data.y.begin(), truth.data.y.end());
    if (b.Kind != kinetics::TBackgroundKind::None) {
        ASSERT_TRUE(result.background.A);
        EXPECT_NEAR(result.background.A->value, b.A, 1e-6 * scale);
    }
    if (b.Kind == kinetics::TBackgroundKind::Linear) {
        EXPECT_NEAR(result.background.B->value, b.B, 1e-6 * scale / 480);
    }
    if (b.Kind == kinetics::TBackgroundKind::Exponential) {
        EXPECT_NEAR(result.background.B->value / b.B, 1, 1e-4);
        EXPECT_NEAR(result.background.C->value, b.C, 1e-4);
    }
    // The curves of the result add up to the fit, and the residuals are
    // what is left of the data.
    for (std::size_t i = 0; i < result.T.size(); ++i) {
        double sum = result.background.curve.empty() ? 0 : result.background.curve[i];
        for (const TComponentResult& component : result.components)
            sum += component.curve[i];
        EXPECT_NEAR(sum, result.fitted[i], 1e-12 * scale);
        EXPECT_EQ(result.residuals[i], result.y[i] - result.fitted[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryModel, KnownTraps,
    ::testing::Values(
        TRecoveryCase{"FirstOrder", FirstOrder, TComponentModel::FirstOrder},
        TRecoveryCase{"GeneralOrderB1_6", [] { return GeneralOrder(1.6); }, TComponentModel::GeneralOrder},
        TRecoveryCase{"GeneralOrderB1_15", [] { return GeneralOrder(1.15); }, TComponentModel::GeneralOrder},
        TRecoveryCase{"SecondOrder", [] { return GeneralOrder(2); }, TComponentModel::SecondOrder},
        TRecoveryCase{"Gaussian", Gaussian, TComponentModel::Gaussian},
        TRecoveryCase{"TwoPeaksConstant", [] { return TwoPeaksOn(kinetics::TBackgroundKind::Constant); },
                      TComponentModel::FirstOrder},
        TRecoveryCase{"TwoPeaksLinear", [] { return TwoPeaksOn(kinetics::TBackgroundKind::Linear); },
                      TComponentModel::FirstOrder},
        TRecoveryCase{"TwoPeaksExponential", [] { return TwoPeaksOn(kinetics::TBackgroundKind::Exponential); },
                      TComponentModel::FirstOrder}),
    [](const ::testing::TestParamInfo<TRecoveryCase>& p) { return std::string(p.param.name); });

}  // namespace
