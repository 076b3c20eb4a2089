// Whether the standard errors are honest: on curves of known traps (of
// each kinetics, under the frequency laws too) with seeded noise the truth must lie within two standard errors about as
// often as a normal error says (95.4 %), for the fitted parameters and for ν and Nt derived from them, with each kind
// of weights. And what the covariance does where it cannot give errors: a parameter on a bound, parameters the data
// cannot tell apart, as many points as parameters.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FitTestCurves.h"
#include "fitting/Fit.h"
#include "kinetics/PeakCurve.h"
#include "kinetics/Trap.h"

namespace {

using namespace fitting;
using kinetics::TKinetics;

// Sets the kinetics, E, ν, Nt and b of a trap; every other field keeps what a default-built TTrap
// holds, and With changes R, α and the law afterwards.
kinetics::TTrap Trap(kinetics::TKinetics kinetics, double E, double nu, double Nt, double b = 1)
{
    kinetics::TTrap trap;
    trap.Kinetics = kinetics;
    trap.E = E;
    trap.Nu = nu;
    trap.Nt = Nt;
    trap.b = b;
    return trap;
}

// The same under another kinetics or frequency law.
kinetics::TTrap With(kinetics::TTrap trap, double R, double alpha, kinetics::TFrequencyLaw law = {})
{
    // The trap comes in by value, so only the returned copy carries the new R, α and frequency
    // law, and the caller's trap is unchanged.
    trap.R = R;
    trap.Alpha = alpha;
    trap.Law = law;
    return trap;
}

// Heating at 2 K/min on an area of 1e-6. The fits below pass the same rate and area in their
// options, so the ν and Nt they derive can be compared with the trap's own Nu and Nt.
kinetics::THeating Heating(double T0)
{
    kinetics::THeating heating;
    heating.T0 = T0;
    heating.BetaKPerMin = 2;
    heating.S = 1e-6;
    return heating;
}

// How the noise of a draw is made, and how the fit weighs it.
enum class TNoise {
    Constant,  // σ = 1 % of the largest current at every point; unweighted
    Column,    // σ = 0.3 % of the largest plus 3 % of the current, given as the σ column
    // The scale of the counts is set where the noise is drawn: 10⁵ counts at the largest current.
    Counts,    // σ = √(y/g), as counts of a detector; Poisson weights
};

// One case of the honesty test: the traps are the truth, the model is what the fit uses, the noise
// picks both the noise and the weighting, and the seed fixes every draw.
struct THonestCase {
    const char* name;
    std::vector<kinetics::TTrap> traps;
    TComponentModel model;
    TNoise noise;
    std::uint64_t seed;
};

// Lets GoogleTest print a case by its name instead of its raw bytes in failure messages.
void PrintTo(const THonestCase& c, std::ostream* out)
{
    *out << c.name;
}

class HonestErrors : public ::testing::TestWithParam<THonestCase> { };

TEST_P(HonestErrors, HoldTheTruthAsOftenAsTheySay)
{
    const THonestCase& c = GetParam();
    // 300 to 480 K in 1 K steps gives 181 points.
    const std::vector<double> T = fittest::Grid(300, 480, 1);
    // The heating starts at the first point of the grid, so the sampled curve and the fit share
    // T0.
    const kinetics::THeating heating = Heating(T.front());
    kinetics::TGlowCurveModel curveModel;
    curveModel.Heating = heating;
    std::vector<kinetics::TPeak> peaks;
    for (const kinetics::TTrap& trap : c.traps) {
        curveModel.Components.push_back(trap);
        // PeakOf turns each trap into the fit's own terms (Im, Tm, E, b, R, α, law), which serve
        // as the truth for the fitted parameters; ν and Nt are checked against the trap itself.
        peaks.push_back(kinetics::PeakOf(trap, heating));
    }
    // Sampled once without noise; each draw adds its noise to a copy of this.
    const TFitData clean = fittest::Sampled(curveModel, T);
    const double largest = *std::max_element(clean.y.begin(), clean.y.end());

    TFitModel start;
    for (const kinetics::TPeak& p : peaks) {
        // Every draw starts from the true values with a single start, so a draw that misses the
        // truth does so because of its noise, not because of a poor start. For second order
        // Component fixes b at 2 whatever is passed.
        start.components.push_back(fittest::Component(c.model, p.Im, p.Tm, p.E, p.b));
        // R, α and the law are copied as well, so Otor and mixed order start at the truth, and the
        // frequency law stays the one the experiment fixed.
        start.components.back().R.value = p.R;
        start.components.back().alpha.value = p.Alpha;
        start.components.back().law = p.Law;
    }
    TFitOptions options;
    options.starts = 1;
    // Rate and area equal Heating's, without which the derived ν and Nt could not match the
    // trap's.
    options.betaKPerMin = heating.BetaKPerMin;
    options.area = heating.S;
    // Constant noise is fitted unweighted, Column noise with the σ column, counts with Poisson
    // weights.
    options.weighting = c.noise == TNoise::Column ? TWeighting::Column
        : c.noise == TNoise::Counts               ? TWeighting::Poisson
                                                  : TWeighting::None;

    // Per quantity: draws where |fitted − true| <= 2 standard errors.
    std::map<std::string, int> inside;
    // With 200 draws one draw is 0.5 %. At 95.4 % about 190.8 hits are expected, with a binomial
    // spread of about 3 draws (1.5 %), so the band of 88–99 % below allows 176–198 hits.
    constexpr int kDraws = 200;
    // One generator for all draws, so the noise of draw k depends only on the seed and k, and is
    // the same on every platform.
    fittest::TNormal normal(c.seed);
    for (int draw = 0; draw < kDraws; ++draw) {
        // A fresh copy per draw: the clean curve is never changed, so each draw's noise sits on
        // the same truth.
        TFitData data = clean;
        // Only Column noise hands the fit a σ column; the other kinds leave sigma empty.
        if (c.noise == TNoise::Column)
            data.sigma.resize(T.size());
        for (std::size_t i = 0; i < T.size(); ++i) {
            // The default of Constant noise: 1 % of the largest current.
            double sigma = 0.01 * largest;
            if (c.noise == TNoise::Column)
                sigma = data.sigma[i] = 0.003 * largest + 0.03 * clean.y[i];
            if (c.noise == TNoise::Counts)
                sigma = std::sqrt(std::max(clean.y[i], 0.0) * largest / 1e5);  // 10⁵ counts at the peak
            // One normal draw per point, in point order, so the sequence of draws matches the
            // seed.
            data.y[i] += sigma * normal();
        }
        const TFitResult result = FitCurve(data, start, options);
        // An ASSERT here ends the whole test at the first draw that fails to converge or lacks
        // errors.
        ASSERT_TRUE(result.converged) << "draw " << draw << ": " << result.solverMessage;
        ASSERT_EQ(result.errors, TErrorsStatus::Computed) << "draw " << draw;
        // An ASSERT inside this lambda returns only from the lambda, so a missing error records a
        // failure but the other quantities of the draw are still counted.
        auto count = [&](const std::string& name, const TEstimate& estimate, double truth) {
            ASSERT_TRUE(estimate.error) << name << ", draw " << draw;
            // The map starts each name at zero, so it counts the draws where the truth lies within
            // two standard errors.
            inside[name] += std::fabs(estimate.value - truth) <= 2 * *estimate.error ? 1 : 0;
        };
        for (std::size_t k = 0; k < peaks.size(); ++k) {
            const TComponentResult& r = result.components[k];
            // Components are numbered from 1 in the names, so the first peak's energy is counted
            // as "E1".
            const std::string n = std::to_string(k + 1);
            count("Im" + n, r.Im, peaks[k].Im);
            count("Tm" + n, r.Tm, peaks[k].Tm);
            count("E" + n, r.E, peaks[k].E);
            // Only the model's own free shape parameter is counted; r.b, r.R and r.alpha are read
            // only for the model that has them.
            if (c.model == TComponentModel::GeneralOrder)
                count("b" + n, *r.b, peaks[k].b);
            if (c.model == TComponentModel::Otor)
                count("R" + n, *r.R, peaks[k].R);
            if (c.model == TComponentModel::MixedOrder)
                count("alpha" + n, *r.alpha, peaks[k].Alpha);
            // ν and Nt are compared with the trap's values, not with PeakOf's, so the derivation
            // from Im, Tm and E is part of what is tested.
            count("nu" + n, *r.nu, c.traps[k].Nu);
            count("Nt" + n, *r.Nt, c.traps[k].Nt);
        }
    }
    // Each quantity is judged on its own, so one dishonest parameter fails even when the rest
    // pass.
    for (const auto& [name, hits] : inside) {
        const double percent = 100.0 * hits / kDraws;
        // Too few hits means the errors are too small, too many means they are too large.
        EXPECT_GE(percent, 88) << name;
        EXPECT_LE(percent, 99) << name;
    }
}

// The lambda names each instantiated test after the case's name.
INSTANTIATE_TEST_SUITE_P(
    SeededNoise, HonestErrors,
    ::testing::Values(
        // Two overlapping peaks: strongly correlated parameters.
        THonestCase{"TwoFirstOrderUnweighted",
                    {Trap(kinetics::TKinetics::FirstOrder, 0.9, 1e10, 1e12),
                     Trap(kinetics::TKinetics::FirstOrder, 1.05, 1e11, 6e11)},
                    TComponentModel::FirstOrder,
                    TNoise::Constant,
                    11},
        THonestCase{"GeneralOrderSigmaColumn",
                    {Trap(kinetics::TKinetics::GeneralOrder, 1.0, 1e11, 1e12, 1.5)},
                    TComponentModel::GeneralOrder,
                    TNoise::Column,
                    12},
        THonestCase{"FirstOrderPoisson",
                    {Trap(kinetics::TKinetics::FirstOrder, 1.0, 1e11, 1e12)},
                    TComponentModel::FirstOrder,
                    TNoise::Counts,
                    13},
        // R and α free beside Im, Tm and E.
        THonestCase{"OtorUnweighted",
                    {With(Trap(kinetics::TKinetics::Otor, 1.0, 1e11, 1e12), 0.4, 0)},
                    TComponentModel::Otor,
                    TNoise::Constant,
                    14},
        THonestCase{"MixedOrderSigmaColumn",
                    {With(Trap(kinetics::TKinetics::MixedOrder, 1.0, 1e11, 1e12), 1, 0.6)},
                    TComponentModel::MixedOrder,
                    TNoise::Column,
                    15},
        // The frequency laws, fixed by the experiment.
        THonestCase{"PowerLawUnweighted",
                    {With(Trap(kinetics::TKinetics::FirstOrder, 1.0, 1e11 / 1.5, 1e12), 1, 0, {2, 0})},
                    TComponentModel::FirstOrder,
                    TNoise::Constant,
                    16},
        THonestCase{"GeneralOrderVftSigmaColumn",
                    {With(Trap(kinetics::TKinetics::GeneralOrder, 0.5, 1e8, 1e12, 1.5), 1, 0, {0, 120})},
                    TComponentModel::GeneralOrder,
                    TNoise::Column,
                    17}),
    [](const ::testing::TestParamInfo<THonestCase>& p) { return std::string(p.param.name); });

// One first-order peak of 1 eV at about 372 K on 300–480 K, with 0.5 %
// noise, for the cases below.
struct TNoisyPeak {
    // The noisy curve and the true peak that made it.
    TFitData data;
    kinetics::TPeak peak;
};

// The seed is fixed, so every call draws the same noise. The scale multiplies after the noise is
// added, so NoisyPeak(1e15) is NoisyPeak() exactly times 10¹⁵, noise included.
TNoisyPeak NoisyPeak(double scale = 1)
{
    const std::vector<double> T = fittest::Grid(300, 480, 1);
    kinetics::TGlowCurveModel model;
    model.Heating = Heating(T.front());
    model.Components.push_back(Trap(kinetics::TKinetics::FirstOrder, 1.0, 1e11, 1e12));
    TNoisyPeak p;
    p.data = fittest::Sampled(model, T);
    // std::get reads the trap back out of the component list; it throws std::bad_variant_access if
    // the component is not a TTrap.
    p.peak = kinetics::PeakOf(std::get<kinetics::TTrap>(model.Components[0]), model.Heating);
    fittest::TNormal normal(5);
    const double largest = *std::max_element(p.data.y.begin(), p.data.y.end());
    for (double& y : p.data.y)
        y = scale * (y + 0.005 * largest * normal());
    return p;
}

// A first-order start at the true Im, Tm and E.
TFitModel OnePeakModel(const kinetics::TPeak& p)
{
    TFitModel model;
    model.components.push_back(fittest::Component(TComponentModel::FirstOrder, p.Im, p.Tm, p.E));
    return model;
}

TEST(StandardErrors, UnweightedOnesAreScaledByTheScatterNotByTheUnit)
{
    // The same curve in another unit: the same relative errors.
    const TNoisyPeak amps = NoisyPeak();
    // The same curve and noise times 10¹⁵.
    const TNoisyPeak counts = NoisyPeak(1e15);
    TFitOptions options;
    options.starts = 1;
    const TFitResult a = FitCurve(amps.data, OnePeakModel(amps.peak), options);
    TFitModel model = OnePeakModel(counts.peak);
    // The start of Im is scaled too, so both fits begin at the same place relative to their data.
    model.components[0].Im.value *= 1e15;
    const TFitResult b = FitCurve(counts.data, model, options);
    ASSERT_TRUE(a.components[0].E.error && b.components[0].E.error);
    // Unweighted errors come from the scatter of the residuals, so E and Tm keep the same errors
    // in any unit, and Im's error scales by 10¹⁵ like Im itself.
    EXPECT_NEAR(*b.components[0].E.error / *a.components[0].E.error, 1, 1e-6);
    EXPECT_NEAR(*b.components[0].Tm.error / *a.components[0].Tm.error, 1, 1e-6);
    EXPECT_NEAR(*b.components[0].Im.error / (1e15 * *a.components[0].Im.error), 1, 1e-6);
    ASSERT_TRUE(a.chi2Reduced && b.chi2Reduced);
    // χ² per degree of freedom is in squared units, so it scales by (10¹⁵)² = 10³⁰.
    EXPECT_NEAR(*b.chi2Reduced / (1e30 * *a.chi2Reduced), 1, 1e-6);
}

TEST(StandardErrors, GivenSigmasAreTakenAsKnown)
{
    // Twice the σ of every point: twice the errors, the fit itself the same.
    TNoisyPeak p = NoisyPeak();
    const double largest = *std::max_element(p.data.y.begin(), p.data.y.end());
    TFitOptions options;
    options.starts = 1;
    options.weighting = TWeighting::Column;
    // 0.5 % of the largest current: exactly the noise NoisyPeak adds, so these σ are true.
    p.data.sigma.assign(p.data.size(), 0.005 * largest);
    const TFitResult once = FitCurve(p.data, OnePeakModel(p.peak), options);
    // Doubling every σ halves every weight. The minimum stays where it is, the covariance grows
    // fourfold, and the errors double, because known σ are not rescaled by χ².
    p.data.sigma.assign(p.data.size(), 0.01 * largest);
    const TFitResult twice = FitCurve(p.data, OnePeakModel(p.peak), options);
    ASSERT_TRUE(once.components[0].E.error && twice.components[0].E.error);
    EXPECT_NEAR(twice.components[0].E.value, once.components[0].E.value, 1e-9);
    EXPECT_NEAR(*twice.components[0].E.error / *once.components[0].E.error, 2, 1e-6);
    EXPECT_NEAR(*twice.components[0].Im.error / *once.components[0].Im.error, 2, 1e-6);
    // The noise is what the σ say: χ² per degree of freedom about 1.
    ASSERT_TRUE(once.chi2Reduced);
    // 181 points less 3 parameters gives 178 degrees of freedom; χ²/ν then has a spread of
    // √(2/178) ≈ 0.11, so 0.25 allows about 2.4 of it.
    EXPECT_NEAR(*once.chi2Reduced, 1, 0.25);
}

// The standard errors by brute force: the Jacobian by central differences
// of the model's curve, (JᵀWJ)⁻¹ by elimination in long double, scaled as
// the fit says it scales; and the error of ν through the numerical gradient
// of ln ν. Catches a wrong derivative or a wrong scale anywhere between the
// kinetics library's gradients and the reported numbers.
struct TNumericalCase {
    // Each case picks traps, a model, a background and whether a σ column is given.
    const char* name;
    std::vector<kinetics::TTrap> traps;
    TComponentModel model;
    kinetics::TBackgroundKind background;
    bool sigmaColumn;
};

void PrintTo(const TNumericalCase& c, std::ostream* out)
{
    *out << c.name;
}

// A Gaussian trap of 1 eV with a spread of 0.05.
kinetics::TTrap GaussianTrap()
{
    kinetics::TTrap trap = Trap(kinetics::TKinetics::Gaussian, 1.0, 1e11, 1e12);
    trap.Sigma = 0.05;
    return trap;
}

class NumericalCovariance : public ::testing::TestWithParam<TNumericalCase> { };

TEST_P(NumericalCovariance, GivesTheSameStandardErrors)
{
    const TNumericalCase& c = GetParam();
    const std::vector<double> T = fittest::Grid(300, 480, 1);
    kinetics::TGlowCurveModel curveModel;
    curveModel.Heating = Heating(T.front());
    // A background of A = 1e-13, with the slope B = 1e-16 only for the linear kind.
    curveModel.Background.Kind = c.background;
    curveModel.Background.A = 1e-13;
    curveModel.Background.B = c.background == kinetics::TBackgroundKind::Linear ? 1e-16 : 0;
    TFitModel start;
    for (const kinetics::TTrap& trap : c.traps) {
        curveModel.Components.push_back(trap);
        const kinetics::TPeak p = kinetics::PeakOf(trap, curveModel.Heating);
        // Every component starts at its truth, σ included.
        start.components.push_back(fittest::Component(c.model, p.Im, p.Tm, p.E, p.b, p.Sigma));
    }
    start.background.kind = c.background;
    start.background.A.value = curveModel.Background.A;
    start.background.B.value = curveModel.Background.B;
    TFitData data = fittest::Sampled(curveModel, T);
    const double largest = *std::max_element(data.y.begin(), data.y.end());
    fittest::TNormal normal(21);
    // 1 % noise, seeded so the fit and its errors repeat.
    for (double& y : data.y)
        y += 0.01 * largest * normal();
    TFitOptions options;
    options.starts = 1;
    // The rate is set so that ν can be derived; no area is given, as Nt is not checked here.
    options.betaKPerMin = 2;
    if (c.sigmaColumn) {
        options.weighting = TWeighting::Column;
        // The column is built from the noisy currents, with |y| because noise can push a current
        // below zero: 1 % of the largest plus 2 % of each current.
        for (const double y : data.y)
            data.sigma.push_back(0.01 * largest + 0.02 * std::fabs(y));
    }
    const TFitResult result = FitCurve(data, start, options);
    ASSERT_EQ(result.errors, TErrorsStatus::Computed);

    // The free parameters, and where each is in the result.
    struct TFree {
        // A component index equal to the number of components marks the background.
        std::size_t component;  // components.size(): the background
        TParam param;
    };
    std::vector<TFree> free;
    // Enumerates the free parameters, component by component in the order Im, Tm, E, b, σ and then
    // the background; this order indexes J and the covariance below.
    for (std::size_t k = 0; k < result.model.components.size(); ++k) {
        for (const TParam param : {TParam::Im, TParam::Tm, TParam::E, TParam::b, TParam::Sigma}) {
            // Skips parameters the model has not got, and fixed ones such as second order's b.
            if (result.model.components[k].Has(param) && !result.model.components[k][param].fixed)
                free.push_back({k, param});
        }
    }
    for (const TParam param : {TParam::A, TParam::B, TParam::C}) {
        if (result.model.background.Has(param))
            free.push_back({result.model.components.size(), param});
    }
    // Checks that this enumeration counts the same free parameters as the fit.
    ASSERT_EQ(free.size(), result.freeParameters);
    // Gives a reference into the model passed in, so changing it changes only that copy.
    auto at = [&](TFitModel& model, const TFree& f) -> TParameter& {
        return f.component < model.components.size() ? model.components[f.component][f.param]
                                                     : model.background[f.param];
    };
    const std::size_t n = data.size(), p = free.size();
    // 1/σ is the square root of the weight, so each row of J is weighted as it is built, and JᵀJ
    // below is JᵀWJ.
    std::vector<double> weights(n, 1.0);
    if (c.sigmaColumn) {
        for (std::size_t i = 0; i < n; ++i)
            weights[i] = 1 / data.sigma[i];
    }
    std::vector<std::vector<long double>> J(p, std::vector<long double>(n));
    for (std::size_t k = 0; k < p; ++k) {
        TFitModel plus = result.model, minus = result.model;
        const double v = at(plus, free[k]).value;
        // A relative step of 1e-5: 3.7e-3 K for Tm near 372 K, 1e-5 eV for E of 1 eV; a zero value
        // takes an absolute step of 1e-18.
        const double h = 1e-5 * (std::fabs(v) > 0 ? std::fabs(v) : 1e-13);
        at(plus, free[k]).value = v + h;
        at(minus, free[k]).value = v - h;
        // Both curves at the fit's own T0; the central difference has an error of order h².
        const std::vector<double> up = EvaluateModel(plus, T, result.T0).total;
        const std::vector<double> down = EvaluateModel(minus, T, result.T0).total;
        for (std::size_t i = 0; i < n; ++i)
            J[k][i] = weights[i] * (static_cast<long double>(up[i]) - down[i]) / (2 * static_cast<long double>(h));
    }
    // (JᵀWJ)⁻¹ by Gauss–Jordan on [A | I].
    std::vector<std::vector<long double>> A(p, std::vector<long double>(2 * p, 0));
    // Builds JᵀWJ on the left of A and the identity on the right.
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = 0; b < p; ++b) {
            for (std::size_t i = 0; i < n; ++i)
                A[a][b] += J[a][i] * J[b][i];
        }
        A[a][p + a] = 1;
    }
    // Partial pivoting: moves the row with the largest entry in the column up before dividing by
    // it.
    for (std::size_t col = 0; col < p; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < p; ++r) {
            if (std::fabs(A[r][col]) > std::fabs(A[pivot][col]))
                pivot = r;
        }
        std::swap(A[col], A[pivot]);
        const long double d = A[col][col];
        for (long double& x : A[col])
            x /= d;
        // Clears the column in every other row, so once every column is done the left half is the
        // identity and the right half holds the inverse.
        for (std::size_t r = 0; r < p; ++r) {
            if (r == col)
                continue;
            const long double f = A[r][col];
            for (std::size_t k = 0; k < 2 * p; ++k)
                A[r][k] -= f * A[col][k];
        }
    }
    // χ² from the fit's own residuals, weighted like J.
    long double chi2 = 0;
    for (std::size_t i = 0; i < n; ++i)
        chi2 += std::pow(weights[i] * result.residuals[i], 2);
    // With known σ the inverse is the covariance; unweighted it is scaled by χ²/(n − p). Two
    // first-order peaks and a linear background give 181 − 8 = 173 degrees of freedom.
    const long double scale = c.sigmaColumn ? 1 : chi2 / static_cast<long double>(n - p);
    auto covariance = [&](std::size_t a, std::size_t b) { return A[a][p + b] * scale; };
    for (std::size_t k = 0; k < p; ++k) {
        // Labels any failure with the parameter being checked.
        SCOPED_TRACE(ParameterLabel(free[k].param, free[k].component));
        const TEstimate* e = nullptr;
        if (free[k].component < result.components.size()) {
            const TComponentResult& r = result.components[free[k].component];
            // Maps each parameter to its estimate; b and σ are dereferenced only for models that
            // have them free.
            e = free[k].param == TParam::Im   ? &r.Im
                : free[k].param == TParam::Tm ? &r.Tm
                : free[k].param == TParam::E  ? &r.E
                : free[k].param == TParam::b  ? &*r.b
                                              : &*r.sigma;
        } else {
            e = free[k].param == TParam::A ? &*result.background.A : &*result.background.B;
        }
        ASSERT_TRUE(e->error);
        // Each error must match the square root of its diagonal entry to within 1e-4 relative.
        EXPECT_NEAR(*e->error / std::sqrt(static_cast<double>(covariance(k, k))), 1, 1e-4);
    }
    // ν of each component: the gradient of ln ν over its own parameters.
    for (std::size_t c0 = 0; c0 < result.components.size(); ++c0) {
        // g is zero for parameters of other components, since ν of a component depends only on its
        // own.
        std::vector<long double> g(p, 0);
        for (std::size_t k = 0; k < p; ++k) {
            if (free[k].component != c0)
                continue;
            // Scales one parameter by a factor, rebuilds the peak from that component alone, and
            // returns the log of the curve's frequency factor.
            auto lnNu = [&](double factor) {
                TFitModel m = result.model;
                at(m, free[k]).value *= factor;
                const TComponentParameters& s = m.components[c0];
                const kinetics::TPeak peak =
                    fittest::Peak(KineticsOf(s.model), s.Im.value, s.Tm.value, s.E.value,
                                  s.Has(TParam::b) ? s.b.value : 1, s.Has(TParam::Sigma) ? s.sigma.value : 0);
                return std::log(kinetics::TPeakCurve(peak, result.T0).FrequencyFactor(2));
            };
            TFitModel fitted = result.model;
            const double v = at(fitted, free[k]).value;
            // A central difference in relative steps of 1e-6, divided by 2·1e-6·v to give the
            // derivative by the parameter itself.
            g[k] = (lnNu(1 + 1e-6) - lnNu(1 - 1e-6)) / (2e-6L * v);
        }
        // By the delta method var(ln ν) = gᵀ C g, so the error of ν is ν·√var, which is what the
        // check below divides by.
        long double variance = 0;
        for (std::size_t a = 0; a < p; ++a) {
            for (std::size_t b = 0; b < p; ++b)
                variance += g[a] * g[b] * covariance(a, b);
        }
        const TEstimate& nu = *result.components[c0].nu;
        ASSERT_TRUE(nu.error);
        EXPECT_NEAR(*nu.error / (nu.value * std::sqrt(static_cast<double>(variance))), 1, 1e-4) << "nu" << c0 + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    BruteForce, NumericalCovariance,
    ::testing::Values(
        TNumericalCase{"TwoFirstOrderLinearBackground",
                       {Trap(kinetics::TKinetics::FirstOrder, 0.9, 1e10, 1e12),
                        Trap(kinetics::TKinetics::FirstOrder, 1.05, 1e11, 6e11)},
                       TComponentModel::FirstOrder,
                       kinetics::TBackgroundKind::Linear,
                       false},
        TNumericalCase{"GeneralOrderSigmaColumn",
                       {Trap(kinetics::TKinetics::GeneralOrder, 1.0, 1e11, 1e12, 1.5)},
                       TComponentModel::GeneralOrder,
                       kinetics::TBackgroundKind::Constant,
                       true},
        TNumericalCase{
            "Gaussian", {GaussianTrap()}, TComponentModel::Gaussian, kinetics::TBackgroundKind::None, false}),
    [](const ::testing::TestParamInfo<TNumericalCase>& p) { return std::string(p.param.name); });

struct TBoundCase {
    const char* name;
    TParam param;
    // Each case sets one parameter's bounds; a side left empty is open.
    std::optional<double> lower, upper;  // around the truth (E 1 eV, Tm about 372 K)
};

void PrintTo(const TBoundCase& c, std::ostream* out)
{
    *out << c.name;
}

class OnABound : public ::testing::TestWithParam<TBoundCase> { };

TEST_P(OnABound, IsMarkedAndGetsNoError)
{
    const TBoundCase& c = GetParam();
    const TNoisyPeak p = NoisyPeak();
    TFitModel model = OnePeakModel(p.peak);
    // A reference into the model, so the bounds and start set here go into the fit.
    TParameter& bounded = model.components[0][c.param];
    bounded.lower = c.lower;
    bounded.upper = c.upper;
    // Clamps the start into the bounds, an open side standing at ±1e300; EUpper starts E at 0.9
    // instead of 1.
    bounded.value = std::clamp(bounded.value, c.lower.value_or(-1e300), c.upper.value_or(1e300));
    TFitOptions options;
    // Four starts.
    options.starts = 4;
    options.betaKPerMin = 2;
    const TFitResult result = FitCurve(p.data, model, options);
    const TComponentResult& r = result.components[0];
    const TEstimate& estimate = c.param == TParam::E ? r.E : c.param == TParam::Tm ? r.Tm : r.Im;
    EXPECT_TRUE(estimate.atBound);
    EXPECT_FALSE(estimate.error);
    // Exact equality: the estimate must sit on the bound itself.
    EXPECT_EQ(estimate.value, c.lower ? *c.lower : *c.upper);
    // The component's atBound list names only this parameter.
    EXPECT_EQ(r.atBound, std::vector<std::string>{ToText(c.param)});
    // The others still have theirs.
    EXPECT_EQ(result.errors, TErrorsStatus::Computed);
    // The other two parameters must be neither on a bound nor without an error.
    for (const TEstimate* other : {&r.Im, &r.Tm, &r.E}) {
        if (other != &estimate) {
            EXPECT_FALSE(other->atBound);
            EXPECT_TRUE(other->error);
        }
    }
}

// Each bound leaves the truth outside, so the best fit is expected to press against it.
INSTANTIATE_TEST_SUITE_P(BelowOrAbove, OnABound,
                         ::testing::Values(TBoundCase{"EUpper", TParam::E, std::nullopt, 0.9},
                                           TBoundCase{"ELower", TParam::E, 1.1, std::nullopt},
                                           TBoundCase{"TmLower", TParam::Tm, 375, std::nullopt},
                                           TBoundCase{"ImUpper", TParam::Im, std::nullopt, 1e-12}),
                         [](const ::testing::TestParamInfo<TBoundCase>& p) { return std::string(p.param.name); });

TEST(StandardErrors, RankDeficientProblemsAreReportedNotGivenNumbers)
{
    // Two components on one place and shape: only the sum of their Im is
    // fixed by the data.
    const TNoisyPeak p = NoisyPeak();
    TFitModel model = OnePeakModel(p.peak);
    // Half of Im, with Tm and E fixed, then copied: two identical components whose sum is the one
    // thing the data can fix.
    model.components[0].Im.value = p.peak.Im / 2;
    model.components[0].Tm.fixed = model.components[0].E.fixed = true;
    model.components.push_back(model.components[0]);
    TFitOptions options;
    options.starts = 1;
    options.betaKPerMin = 2;
    // An area is given so that Nt is derived and its missing error can be checked.
    options.area = 1e-6;
    const TFitResult result = FitCurve(p.data, model, options);
    EXPECT_EQ(result.errors, TErrorsStatus::RankDeficient);
    // The split is arbitrary, but the sum must come within 1 % of the true Im.
    EXPECT_NEAR((result.components[0].Im.value + result.components[1].Im.value) / p.peak.Im, 1, 0.01);
    for (const TComponentResult& r : result.components) {
        EXPECT_FALSE(r.Im.error);
        // ν and Nt are still reported, but without errors.
        ASSERT_TRUE(r.nu && r.Nt);
        EXPECT_FALSE(r.nu->error);
        EXPECT_FALSE(r.Nt->error);
    }
    EXPECT_FALSE(result.notes.empty());
}

TEST(StandardErrors, AsManyPointsAsParameters)
{
    // Three points near the peak for Im, Tm and E: the curve goes through
    // them, leaving no scatter to estimate the noise from, unless the σ
    // column gives it.
    const TNoisyPeak p = NoisyPeak();
    TFitData three;
    // Three points 10 K apart around the peak.
    for (const double T : {362.0, 372.0, 382.0}) {
        three.T.push_back(T);
        // Exact currents without noise, with T0 300 K, matching the T0 given in the options.
        three.y.push_back(kinetics::TPeakCurve(p.peak, 300).Current(T));
    }
    TFitOptions options;
    options.starts = 1;
    options.T0 = 300;
    TFitModel model = OnePeakModel(p.peak);
    // E starts 2 % off, so the fit has to move to the truth.
    model.components[0].E.value *= 1.02;
    const TFitResult unweighted = FitCurve(three, model, options);
    EXPECT_EQ(unweighted.errors, TErrorsStatus::NoDegreesOfFreedom);
    EXPECT_FALSE(unweighted.chi2Reduced);
    EXPECT_FALSE(unweighted.components[0].E.error);
    // Through three exact points the fit recovers E to within 1e-6.
    EXPECT_NEAR(unweighted.components[0].E.value, p.peak.E, 1e-6);

    // With σ given as 0.1 % of Im the errors need no scatter, so they are computed even with no
    // degrees of freedom.
    three.sigma.assign(3, 1e-3 * p.peak.Im);
    options.weighting = TWeighting::Column;
    const TFitResult known = FitCurve(three, model, options);
    EXPECT_EQ(known.errors, TErrorsStatus::Computed);
    EXPECT_TRUE(known.components[0].E.error);
}

}  // namespace
