// The figures a fit reports, against hand computations from its residuals:
// χ², reduced χ², AIC and BIC for each kind of weights; the same fit whatever
// the current's unit; and the heating rates a fit accepts.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FitTestCurves.h"
#include "fitting/Fit.h"
#include "fitting/FitErrors.h"
#include "support/Files.h"

namespace {

using namespace fitting;
using kinetics::TKinetics;

// Two first-order peaks (Tm 380 and 410 K) on 300–480 K with seeded noise of
// 1 % of the peak; a σ column of that noise; Im about 2e-11 A.
TFitData NoisyTwoPeaks(double unit = 1)
{
    kinetics::TGlowCurveModel model;
    model.Heating.T0 = 300;
    model.Heating.BetaKPerMin = 2;
    model.Heating.S = 1e-6;
    model.Components.push_back(fittest::Peak(TKinetics::FirstOrder, 1e-11, 380, 1.0));
    model.Components.push_back(fittest::Peak(TKinetics::FirstOrder, 2e-11, 410, 1.2));
    TFitData data = fittest::Sampled(model, fittest::Grid(300, 480, 1));
    fittest::TNormal normal(11);
    for (double& y : data.y)
        y = (y + 2e-13 * normal()) * unit;
    data.sigma.assign(data.size(), 2e-13 * unit);
    return data;
}

TFitModel TwoPeakModel(double unit = 1)
{
    TFitModel model;
    model.components.push_back(fittest::Component(TComponentModel::FirstOrder, 1.1e-11 * unit, 382, 0.95));
    model.components.push_back(fittest::Component(TComponentModel::FirstOrder, 1.8e-11 * unit, 408, 1.25));
    return model;
}

struct TCriteriaCase {
    const char* name;
    TWeighting weighting;
};

void PrintTo(const TCriteriaCase& c, std::ostream* out)
{
    *out << c.name;
}

class Criteria : public ::testing::TestWithParam<TCriteriaCase> { };

// χ² as each kind of weights defines it, from the data and the fitted curve
// alone; AIC and BIC from χ², n and p as the textbook writes them.
TEST_P(Criteria, AreTheHandComputationsFromTheResiduals)
{
    const TCriteriaCase& c = GetParam();
    const TFitData data = NoisyTwoPeaks();
    TFitOptions options;
    options.weighting = c.weighting;
    options.starts = 4;
    const TFitResult r = FitCurve(data, TwoPeakModel(), options);
    ASSERT_TRUE(r.converged) << r.solverMessage;
    const std::size_t n = data.size();
    const std::size_t p = 6;
    ASSERT_EQ(r.points, n);
    ASSERT_EQ(r.freeParameters, p);
    double largest = 0;
    for (const double y : data.y)
        largest = std::max(largest, y);
    double ssr = 0, chi2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = data.y[i] - r.fitted[i];
        ssr += d * d;
        switch (c.weighting) {
        case TWeighting::None:
            chi2 += d * d;
            break;
        case TWeighting::Poisson:
            chi2 += d * d / std::max(data.y[i], kPoissonFloor * largest);
            break;
        case TWeighting::Column:
            chi2 += d * d / (data.sigma[i] * data.sigma[i]);
            break;
        }
    }
    EXPECT_NEAR(r.ssr, ssr, 1e-9 * ssr);
    EXPECT_NEAR(r.chi2, chi2, 1e-9 * chi2);
    ASSERT_TRUE(r.chi2Reduced);
    EXPECT_NEAR(*r.chi2Reduced, chi2 / double(n - p), 1e-9 * chi2 / double(n - p));
    // With the σ column the noise is known: AIC = χ² + 2p; otherwise it is
    // estimated, AIC = n·ln(χ²/n) + 2p. BIC has p·ln n for 2p.
    const double fit = c.weighting == TWeighting::Column ? chi2 : double(n) * std::log(chi2 / double(n));
    EXPECT_NEAR(r.aic, fit + 2.0 * double(p), 1e-9 * std::fabs(fit));
    EXPECT_NEAR(r.bic, fit + double(p) * std::log(double(n)), 1e-9 * std::fabs(fit));
    if (c.weighting == TWeighting::Column) {
        // Noise of the σ given: χ² about n − p.
        EXPECT_NEAR(*r.chi2Reduced, 1, 0.25);
    }
}

INSTANTIATE_TEST_SUITE_P(Weights, Criteria,
                         ::testing::Values(TCriteriaCase{"Unweighted", TWeighting::None},
                                           TCriteriaCase{"Poisson", TWeighting::Poisson},
                                           TCriteriaCase{"SigmaColumn", TWeighting::Column}),
                         [](const ::testing::TestParamInfo<TCriteriaCase>& p) { return std::string(p.param.name); });

// The current's unit is a factor on every current: the fit, its errors
// relative to the values and its χ² in the unit's terms do not depend on it,
// even where χ² itself leaves the double range. A power of two changes no
// rounding, so the fit is the same to the bit.
TEST(Units, TheSameCurveInAPowerOfTwoOfItsUnitIsTheSameFitToTheBit)
{
    for (const TWeighting weighting : {TWeighting::None, TWeighting::Poisson, TWeighting::Column}) {
        TFitOptions options;
        options.weighting = weighting;
        options.starts = 3;
        options.betaKPerMin = 2;
        options.area = 1e-6;
        const TFitResult one = FitCurve(NoisyTwoPeaks(), TwoPeakModel(), options);
        ASSERT_EQ(one.errors, TErrorsStatus::Computed);
        // About 1e-160, 1e-60, 1e60 and 1e170.
        for (const int power2 : {-532, -199, 199, 565}) {
            const double unit = std::ldexp(1.0, power2);
            SCOPED_TRACE(std::to_string(int(weighting)) + " unit 2^" + std::to_string(power2));
            const TFitResult r = FitCurve(NoisyTwoPeaks(unit), TwoPeakModel(unit), options);
            ASSERT_EQ(r.end, one.end);
            ASSERT_EQ(r.errors, TErrorsStatus::Computed);
            EXPECT_EQ(r.fom, one.fom);
            EXPECT_EQ(r.iterations, one.iterations);
            for (std::size_t c = 0; c < 2; ++c) {
                const TComponentResult& a = one.components[c];
                const TComponentResult& b = r.components[c];
                ASSERT_TRUE(a.E.error && a.Im.error && a.nu && a.nu->error && a.Nt && a.Nt->error);
                ASSERT_TRUE(b.E.error && b.Im.error && b.nu && b.nu->error && b.Nt && b.Nt->error);
                EXPECT_EQ(b.E.value, a.E.value);
                EXPECT_EQ(b.Tm.value, a.Tm.value);
                EXPECT_EQ(b.Im.value, a.Im.value * unit);
                EXPECT_EQ(*b.E.error, *a.E.error);
                EXPECT_EQ(*b.Im.error, *a.Im.error * unit);
                EXPECT_EQ(b.nu->value, a.nu->value);
                EXPECT_DOUBLE_EQ(*b.nu->error, *a.nu->error);
                EXPECT_DOUBLE_EQ(*b.Nt->error / b.Nt->value, *a.Nt->error / a.Nt->value);
            }
            // χ² is in the unit squared (unweighted), in the unit (Poisson),
            // free of it (σ column); the criteria shift by n·ln of that.
            const double power = weighting == TWeighting::None ? 2 : weighting == TWeighting::Poisson ? 1 : 0;
            const double shift = double(r.points) * power * std::log(unit);
            EXPECT_NEAR(r.aic, one.aic + shift, 1e-9 * std::fabs(shift) + 1e-9);
            EXPECT_NEAR(r.bic, one.bic + shift, 1e-9 * std::fabs(shift) + 1e-9);
            const double chi2 = one.chi2 * std::pow(unit, power);
            if (std::isnormal(chi2)) {
                EXPECT_DOUBLE_EQ(r.chi2, chi2);
                EXPECT_DOUBLE_EQ(*r.chi2Reduced, *one.chi2Reduced * std::pow(unit, power));
            }
        }
    }
}

// Any other factor rounds each step otherwise: the same fit to within a
// small part of its errors (the solver stops once a step changes χ² by 1 %
// of the noise, a tenth of an error or so from the minimum).
TEST(Units, TheSameCurveInAnyUnitIsTheSameFitWithinItsErrors)
{
    for (const TWeighting weighting : {TWeighting::None, TWeighting::Column}) {
        TFitOptions options;
        options.weighting = weighting;
        options.starts = 3;
        const TFitResult one = FitCurve(NoisyTwoPeaks(), TwoPeakModel(), options);
        ASSERT_EQ(one.errors, TErrorsStatus::Computed);
        for (const double unit : {1e-160, 1e170}) {
            SCOPED_TRACE(std::to_string(int(weighting)) + " unit " + std::to_string(std::log10(unit)));
            const TFitResult r = FitCurve(NoisyTwoPeaks(unit), TwoPeakModel(unit), options);
            EXPECT_TRUE(r.converged);
            ASSERT_EQ(r.errors, TErrorsStatus::Computed);
            for (std::size_t c = 0; c < 2; ++c) {
                const TComponentResult& a = one.components[c];
                const TComponentResult& b = r.components[c];
                ASSERT_TRUE(b.E.error && b.Tm.error && b.Im.error);
                EXPECT_NEAR(b.E.value, a.E.value, 0.2 * *a.E.error);
                EXPECT_NEAR(b.Tm.value, a.Tm.value, 0.2 * *a.Tm.error);
                EXPECT_NEAR(*b.E.error, *a.E.error, 0.02 * *a.E.error);
                EXPECT_NEAR(*b.Im.error / b.Im.value, *a.Im.error / a.Im.value, 0.02 * *a.Im.error / a.Im.value);
            }
            EXPECT_TRUE(std::isfinite(r.aic));
        }
    }
}

struct TBetaCase {
    double betaKPerMin;
    bool accepted;
};

TEST(HeatingRate, OutsideWhatAMeasurementCanHaveIsRefusedWithTheLimits)
{
    const TBetaCase cases[] = {{1e-300, false}, {5e-5, false}, {1e-4, true},  {2, true},
                               {1e6, true},     {2e6, false},  {1e300, false}};
    const TFitData data = NoisyTwoPeaks();
    for (const TBetaCase& c : cases) {
        SCOPED_TRACE(c.betaKPerMin);
        TFitOptions options;
        options.starts = 1;
        options.betaKPerMin = c.betaKPerMin;
        const std::string message = MessageOf([&] { FitCurve(data, TwoPeakModel(), options); });
        if (c.accepted) {
            EXPECT_EQ(message, "<no error>");
            EXPECT_EQ(MessageOf([&] { CheckHeatingRate(c.betaKPerMin); }), "<no error>");
        } else {
            EXPECT_NE(message.find("0.0001 から 1e+06 K/min まで"), std::string::npos) << message;
        }
    }
}

}  // namespace
