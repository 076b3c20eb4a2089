/*
 * Inverts thermally stimulated current curves into an energy distribution g. After validating the
 * input, it builds the rows, the grid and a deadline, settles ν (given, from the compensation law,
 * or fitted by a coarse scan plus a Brent refinement of the misfit), builds a TProblem at that ν
 * and picks λ from log-spaced candidates by the chosen rule. One final solve at that λ yields g,
 * Nt, peaks, the fitted curves, resolution widths, bootstrap bands and notes. TRun carries the
 * shared data and latches the deadline: once time has run out every later stage stops early, and
 * the result says so.
 */
#include "spectra/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include <boost/math/tools/minima.hpp>

#include "Features.h"
#include "Problem.h"
#include "core/Numbers.h"
#include "spectra/SpectrumErrors.h"

namespace spectra {

namespace {

using detail::TClock;
using detail::TGrid;
using detail::TProblem;
using detail::TRows;
using detail::TSolution;

// Bounds on options.lambdaCount: the L-curve corner needs at least five points for its five-point
// derivatives.
constexpr std::size_t kMinLambdaCount = 5;
constexpr std::size_t kMaxLambdaCount = 400;
// The coarse scan of a fitted ν, in decades, before the minimum is refined.
constexpr double kNuScanStep = 1;
// Cap on the misfit evaluations Brent's search may spend refining ν.
constexpr int kNuSearchIterations = 40;
// The λ used while searching ν; a Given λ smaller than this is used in its place.
constexpr double kNuSearchLambda = 1e-6;
// A grid this many times finer than the resolution only adds cost.
constexpr double kFineGridFactor = 20;
// The tails of a curve: its points below this share of the largest current.
constexpr double kTailShare = 0.1;

bool Finite(double value)
{
    return std::isfinite(value);
}

// Besides shape checks, at least one positive current keeps StackCurves' 1/max|I| finite, and two
// distinct temperatures give the background's linear term a non-zero span.
void CheckCurve(const TSpectrumCurve& curve, std::size_t index)
{
    const std::string name = "曲線 " + std::to_string(index + 1);
    if (curve.T.size() != curve.I.size())
        throw ESpectrumInput(name + " の温度と電流の点の数が違います");
    if (curve.T.size() < kMinPoints)
        throw ESpectrumInput(name + " の点が " + std::to_string(curve.T.size()) + " 個しかありません（" +
                             std::to_string(kMinPoints) + " 個以上要ります）");
    if (!(Finite(curve.betaKPerMin) && curve.betaKPerMin > 0))
        throw ESpectrumInput(name + " の昇温速度 β は正の数にしてください");
    bool positive = false;
    for (std::size_t i = 0; i < curve.T.size(); ++i) {
        if (!(Finite(curve.T[i]) && curve.T[i] > 0))
            throw ESpectrumInput(name + " の温度 " + core::ValueText(curve.T[i]) + " K は正の数にしてください");
        if (!Finite(curve.I[i]))
            throw ESpectrumInput(name + " の電流 " + core::ValueText(curve.I[i]) + " は数ではありません");
        positive = positive || curve.I[i] > 0;
    }
    if (!positive)
        throw ESpectrumInput(name + " に正の電流がありません");
    const auto [low, high] = std::minmax_element(curve.T.begin(), curve.T.end());
    if (!(*high > *low))
        throw ESpectrumInput(name + " の温度が一つしかありません");
}

// Throws ESpectrumInput at the first problem found, checking the curves first and then each option
// in turn.
void CheckOptions(const std::vector<TSpectrumCurve>& curves, const TSpectrumOptions& o)
{
    if (curves.empty())
        throw ESpectrumInput("曲線がありません");
    for (std::size_t c = 0; c < curves.size(); ++c)
        CheckCurve(curves[c], c);
    if (!(Finite(o.EMinEv) && Finite(o.EMaxEv) && o.EMinEv > 0 && o.EMaxEv > o.EMinEv))
        throw ESpectrumInput("エネルギー格子 " + core::RangeText(o.EMinEv, o.EMaxEv) +
                             " eV は 0 より大きい下限から上限へ向かう範囲にしてください");
    if (o.levels < kMinLevels || o.levels > kMaxLevels)
        throw ESpectrumInput("エネルギー格子の点の数 " + std::to_string(o.levels) + " は " +
                             std::to_string(kMinLevels) + " から " + std::to_string(kMaxLevels) + " にしてください");
    if (o.area && !(Finite(*o.area) && *o.area > 0))
        throw ESpectrumInput("電極面積 S は正の数にしてください");
    switch (o.nu.mode) {
    case TNuMode::Given:
        if (!(Finite(o.nu.nu) && o.nu.nu > 0))
            throw ESpectrumInput("頻度因子 ν は正の数にしてください");
        break;
    case TNuMode::CompensationLaw:
        if (!(Finite(o.nu.lawA) && Finite(o.nu.lawB)))
            throw ESpectrumInput("補償則 ln ν = a + b·E の a と b は数にしてください");
        break;
    case TNuMode::Fitted: {
        // The bounds keep 10^x finite and positive in double for every ν tried.
        if (!(Finite(o.nu.log10Lowest) && Finite(o.nu.log10Highest) && o.nu.log10Highest > o.nu.log10Lowest &&
              o.nu.log10Lowest > -30 && o.nu.log10Highest < 300))
            throw ESpectrumInput("ν を探す範囲 " + core::RangeText(o.nu.log10Lowest, o.nu.log10Highest) +
                                 "（log₁₀ Hz）は下限から上限へ向かう範囲にしてください");
        double slowest = curves[0].betaKPerMin, fastest = slowest;
        for (const TSpectrumCurve& curve : curves) {
            slowest = std::min(slowest, curve.betaKPerMin);
            fastest = std::max(fastest, curve.betaKPerMin);
        }
        // A fitted ν needs at least two distinct heating rates; every curve at one β fails here.
        if (!(fastest > slowest))
            throw ESpectrumInput("ν を求めるには昇温速度の違う曲線が 2 本以上要ります（一つの昇温速度の曲線からは E と "
                                 "ν の両方は決まりません）");
        break;
    }
    }
    if (o.rule == TLambdaRule::Given && !(Finite(o.lambda) && o.lambda > 0))
        throw ESpectrumInput("正則化の重み λ は正の数にしてください");
    if (!(Finite(o.log10LambdaLowest) && Finite(o.log10LambdaHighest) && o.log10LambdaHighest > o.log10LambdaLowest &&
          o.log10LambdaLowest > -300 && o.log10LambdaHighest < 300) ||
        o.lambdaCount < kMinLambdaCount || o.lambdaCount > kMaxLambdaCount)
        throw ESpectrumInput("λ の候補は " + std::to_string(kMinLambdaCount) + " から " +
                             std::to_string(kMaxLambdaCount) + " 個、下限から上限へ向かう範囲にしてください");
    // TProblem builds only constant and linear background columns.
    if (o.background == kinetics::TBackgroundKind::Exponential)
        throw ESpectrumInput("エネルギー分布の背景は定数か一次式にしてください");
    if (o.bootstrap > kMaxBootstrap)
        throw ESpectrumInput("ブートストラップの回数は " + std::to_string(kMaxBootstrap) + " 回までにしてください");
    // The negated test also rejects NaN.
    if (!(o.maxSeconds > 0))
        throw ESpectrumInput("制限時間は正の秒数にしてください");
}

// Everything a run shares: the data, the grid, the clock.
struct TRun {
    TRows rows;
    TGrid grid;
    TSpectrumOptions options;
    TClock::time_point deadline;
    bool timeLimit = false;

    // timeLimit latches: once set it stays true even if the clock is read again, so every later
    // stage sees the same answer.
    bool Expired()
    {
        timeLimit = timeLimit || TClock::now() >= deadline;
        return timeLimit;
    }
};

// The problem keeps a reference to run.grid, so run must outlive the returned object.
std::unique_ptr<TProblem> MakeProblem(const TRun& run, const detail::TNuOfLevel& nu)
{
    return std::make_unique<TProblem>(run.rows, run.grid, nu, run.options.area, run.options.background);
}

detail::TNuOfLevel ConstantNu(double nu)
{
    return [nu](double) { return nu; };
}

// λ chosen among the candidates, with the L-curve.
struct TLambdaChoice {
    double lambda = 0;
    std::vector<TLCurvePoint> points;
    bool atEnd = false;  // the rule chose the first or the last candidate
};

// The corner of the L-curve: the largest curvature of (log residual, log
// roughness) as functions of log λ, their derivatives from quadratics
// through five neighbouring points (Savitzky–Golay), which smooths the kinks
// where the non-negative solution's support changes.
std::size_t LCurveCorner(const std::vector<TLCurvePoint>& points)
{
    // Fewer than five points leave no room for the five-point derivatives, so the middle point is
    // taken.
    const std::size_t n = points.size();
    if (n < 5)
        return n / 2;
    std::vector<double> x(n), y(n);
    // Clamping to the smallest normal double keeps log finite when a residual or roughness is
    // exactly 0.
    const double tiny = std::numeric_limits<double>::min();
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = std::log(std::max(points[k].residual, tiny));
        y[k] = std::log(std::max(points[k].roughness, tiny));
    }
    std::size_t best = n / 2;
    double bestCurvature = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 2; k + 2 < n; ++k) {
        auto first = [&](const std::vector<double>& v) {
            // The quadratic Savitzky–Golay derivatives over five equally spaced points: first (−2,
            // −1, 0, 1, 2)/10, second (2, −1, −2, −1, 2)/7. They assume the equal steps in log λ
            // that ChooseLambda gives.
            return (-2 * v[k - 2] - v[k - 1] + v[k + 1] + 2 * v[k + 2]) / 10;
        };
        auto second = [&](const std::vector<double>& v) {
            return (2 * v[k - 2] - v[k - 1] - 2 * v[k] - v[k + 1] + 2 * v[k + 2]) / 7;
        };
        const double x1 = first(x), y1 = first(y), x2 = second(x), y2 = second(y);
        const double speed = x1 * x1 + y1 * y1;
        // A point where neither coordinate moves has no defined curvature and is skipped.
        if (!(speed > 0))
            continue;
        // Positive where the curve turns from falling roughness to rising
        // residual: the corner of an L.
        const double curvature = (x1 * y2 - x2 * y1) / std::pow(speed, 1.5);
        if (curvature > bestCurvature) {
            bestCurvature = curvature;
            best = k;
        }
    }
    return best;
}

// Even under the Given rule the whole L-curve is computed for the report. The chosen λ is returned
// directly in that case.
TLambdaChoice ChooseLambda(TRun& run, const TProblem& problem, TLambdaRule rule, double givenLambda)
{
    const TSpectrumOptions& o = run.options;
    TLambdaChoice choice;
    const std::size_t count = o.lambdaCount;
    choice.points.resize(count);
    std::vector<bool> warm;
    std::size_t done = 0;
    // From the smoothest solution down: each starts from the support of the
    // one before.
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t k = count - 1 - step;
        // The first candidate is always solved, so at least one point survives the deadline.
        if (step > 0 && run.Expired())
            break;
        // For example, count = 5, log10 from −6 to 2: k = 4 gives 10², k = 0 gives 10⁻⁶, two
        // decades apart.
        const double log10Lambda =
            o.log10LambdaLowest + (o.log10LambdaHighest - o.log10LambdaLowest) * double(k) / double(count - 1);
        TLCurvePoint& point = choice.points[k];
        point.lambda = std::pow(10.0, log10Lambda);
        const TSolution solution = problem.Solve(point.lambda, warm, nullptr, run.deadline);
        warm = problem.GridPassive(solution);
        point.residual = solution.residual;
        point.roughness = solution.roughness;
        if (rule == TLambdaRule::Gcv) {
            const double n = double(problem.Rows());
            const double free = n - problem.EffectiveParameters(point.lambda, solution);
            // GCV = n·‖r‖²/(n − p_eff)². With no degrees of freedom left the point is given
            // infinity, so it is never chosen.
            point.gcv = free > 0 ? n * solution.residual * solution.residual / (free * free)
                                 : std::numeric_limits<double>::infinity();
        } else {
            point.gcv = NAN;
        }
        ++done;
    }
    // Only the points computed before the time ran out.
    choice.points.erase(choice.points.begin(), choice.points.begin() + std::ptrdiff_t(count - done));
    if (rule == TLambdaRule::Given) {
        choice.lambda = givenLambda;
        return choice;
    }
    std::size_t best = 0;
    if (rule == TLambdaRule::Gcv) {
        for (std::size_t k = 1; k < choice.points.size(); ++k)
            if (choice.points[k].gcv < choice.points[best].gcv)
                best = k;
    } else {
        best = LCurveCorner(choice.points);
    }
    choice.lambda = choice.points[best].lambda;
    // A choice at either end of the range may lie outside it, which the caller reports as a note.
    choice.atEnd = best == 0 || best + 1 == choice.points.size();
    return choice;
}

// The misfit at one log₁₀ ν, infinite where the grid lies beyond the curves.
double MisfitAt(TRun& run, double log10Nu, double lambda)
{
    try {
        const auto problem = MakeProblem(run, ConstantNu(std::pow(10.0, log10Nu)));
        return problem->Solve(lambda, {}, nullptr, run.deadline).misfit;
    } catch (const ESpectrumInput&) {
        return std::numeric_limits<double>::infinity();
    }
}

struct TNuSearch {
    double log10Nu = 0;
    double lambda = 0;
    TLambdaChoice choice;
    std::optional<double> log10NuError;
};

// Brent's minimum of the misfit over [low, high] at λ.
double RefineNu(TRun& run, double low, double high, double lambda, double start)
{
    double best = start;
    double bestValue = MisfitAt(run, start, lambda);
    auto f = [&](double log10Nu) {
        if (run.Expired())
            return bestValue;
        const double value = MisfitAt(run, log10Nu, lambda);
        if (value < bestValue) {
            bestValue = value;
            best = log10Nu;
        }
        return value;
    };
    std::uintmax_t iterations = kNuSearchIterations;
    // 14 bits of precision; iterations caps the evaluations at kNuSearchIterations.
    boost::math::tools::brent_find_minima(f, low, high, 14, iterations);
    return best;
}

// The coarse scan finds the basin and Brent refines within one scan step on either side, clipped
// to the range. The ν found then gets its error estimate and its λ.
TNuSearch FitNu(TRun& run)
{
    const TSpectrumOptions& o = run.options;
    const double low = o.nu.log10Lowest, high = o.nu.log10Highest;
    // ν is sought where the misfit is the data's: at a small λ. A large one
    // weighs a roughness whose scale moves with the levels the curves reach,
    // which makes the misfit ragged in ν and pulls ν towards a smoother g.
    const double lambda = o.rule == TLambdaRule::Given ? std::min(o.lambda, kNuSearchLambda) : kNuSearchLambda;
    // A range of 10 decades gives 10 steps and 11 points. At least 2 steps are taken however
    // narrow the range.
    const int steps = std::max(2, int(std::ceil((high - low) / kNuScanStep)));
    double best = low, bestValue = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= steps; ++k) {
        const double x = low + (high - low) * k / steps;
        const double value = MisfitAt(run, x, lambda);
        if (value < bestValue) {
            bestValue = value;
            best = x;
        }
        // Out of time, the scan still goes on to the first ν at which the
        // curves reach the grid.
        if (run.Expired() && Finite(bestValue))
            break;
    }
    if (!Finite(bestValue))
        throw ESpectrumInput("ν を " + core::RangeText(std::pow(10.0, low), std::pow(10.0, high), 3) +
                             " Hz のどこにしてもエネルギー格子の準位が曲線に現れません");
    const double step = (high - low) / steps;
    TNuSearch search;
    search.log10Nu = best;
    if (!run.Expired())
        search.log10Nu = RefineNu(run, std::max(low, best - step), std::min(high, best + step), lambda, best);

    // The error of log₁₀ ν from the misfit's curvature, with the noise
    // variance the residual shows: Δmisfit = σ² at one standard error.
    const double h = 0.1;
    const double at = MisfitAt(run, search.log10Nu, lambda);
    const double below = MisfitAt(run, search.log10Nu - h, lambda);
    const double above = MisfitAt(run, search.log10Nu + h, lambda);
    // Near the minimum, misfit ≈ min + curvature·δ²/2. Setting that rise equal to σ² =
    // residual²/free gives δ = √(2σ²/curvature), the formula below.
    const double curvature = (below - 2 * at + above) / (h * h);
    // The same problem at the found ν serves both the error estimate and the λ choice.
    const auto problem = MakeProblem(run, ConstantNu(std::pow(10.0, search.log10Nu)));
    const TSolution solution = problem->Solve(lambda, {}, nullptr, run.deadline);
    const double free = double(problem->Rows()) - problem->EffectiveParameters(lambda, solution);
    if (curvature > 0 && free > 0 && Finite(curvature))
        search.log10NuError = std::sqrt(2 * (solution.residual * solution.residual / free) / curvature);

    // λ by the rule at the ν found.
    search.choice = ChooseLambda(run, *problem, o.rule, o.lambda);
    search.lambda = search.choice.lambda;
    return search;
}

// Noise about a zero tail is negative half the time; a tail whose mean lies
// below zero by more than three of its standard errors is an offset, which
// no distribution of levels can give. Returns it over the largest current.
std::optional<double> NegativeTail(const std::vector<double>& I)
{
    const double largest = *std::max_element(I.begin(), I.end());
    double sum = 0, squares = 0;
    std::size_t n = 0;
    for (const double value : I)
        if (std::fabs(value) <= kTailShare * largest) {
            sum += value;
            squares += value * value;
            ++n;
        }
    // Too few tail points give no reliable mean, and nothing is reported.
    if (n < kMinPoints)
        return std::nullopt;
    const double mean = sum / double(n);
    const double deviation = std::sqrt(std::max(0.0, squares / double(n) - mean * mean));
    if (mean < -3 * deviation / std::sqrt(double(n)))
        return -mean / largest;
    return std::nullopt;
}

// The q-quantile of sorted values, interpolated between neighbours.
double Quantile(const std::vector<double>& sorted, double q)
{
    // sorted must be non-empty. For 20 values and q = 0.05, position is 0.95, so the result is 95%
    // of the way from sorted[0] to sorted[1].
    const double position = q * double(sorted.size() - 1);
    const std::size_t below = std::size_t(position);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (position - double(below)) * (sorted[above] - sorted[below]);
}

// A residual bootstrap: each replicate adds residuals, resampled within their own curve, to the
// fitted current and solves again at the same λ. The 5% and 95% quantiles of g become a 90% band.
// With fewer than two replicates done, gLow and gHigh stay equal to g.
void Bootstrap(TRun& run, const TProblem& problem, double lambda, const TSolution& solution,
               const std::vector<double>& fitted, TSpectrumResult& result)
{
    const TRows& rows = run.rows;
    const std::size_t replicates = run.options.bootstrap;
    result.bootstrapRequested = replicates;
    result.gLow = result.gHigh = result.g;
    if (replicates == 0)
        return;
    // Each curve's residuals, centred, are resampled within that curve.
    std::vector<double> residuals(rows.y.size());
    for (std::size_t c = 0; c + 1 < rows.curveBegin.size(); ++c) {
        double mean = 0;
        for (std::size_t r = rows.curveBegin[c]; r < rows.curveBegin[c + 1]; ++r)
            mean += rows.y[r] - fitted[r];
        mean /= double(rows.curveBegin[c + 1] - rows.curveBegin[c]);
        for (std::size_t r = rows.curveBegin[c]; r < rows.curveBegin[c + 1]; ++r)
            residuals[r] = rows.y[r] - fitted[r] - mean;
    }
    // Every replicate starts from the passive set of the measured solution, which is close to its
    // own.
    const std::vector<bool> warm = problem.GridPassive(solution);
    std::vector<std::vector<double>> samples(result.g.size());
    std::vector<double> y(rows.y.size());
    for (std::size_t b = 0; b < replicates; ++b) {
        if (run.Expired())
            break;
        // mt19937_64 and seed_seq give the same numbers on every library.
        const std::uint64_t seed = run.options.seed;
        // Each replicate is seeded from the option's seed and its own index, so replicate b draws
        // the same numbers however many run before the deadline.
        std::seed_seq sequence{std::uint32_t(seed), std::uint32_t(seed >> 32), std::uint32_t(b),
                               std::uint32_t(std::uint64_t(b) >> 32)};
        std::mt19937_64 generator(sequence);
        for (std::size_t c = 0; c + 1 < rows.curveBegin.size(); ++c) {
            const std::size_t begin = rows.curveBegin[c], count = rows.curveBegin[c + 1] - begin;
            for (std::size_t r = begin; r < begin + count; ++r) {
                // The top 53 bits times 2⁻⁵³ give a uniform double in [0, 1). The min below keeps
                // the index inside the curve should the product round up to count.
                const double u = double(generator() >> 11) * 0x1.0p-53;
                y[r] = fitted[r] + residuals[begin + std::min(count - 1, std::size_t(u * double(count)))];
            }
        }
        const Eigen::VectorXd data = problem.WeightedData(y);
        const TSolution replicate = problem.Solve(lambda, warm, &data, run.deadline);
        for (std::size_t j = 0; j < samples.size(); ++j)
            samples[j].push_back(replicate.g[j]);
        ++result.bootstrapDone;
    }
    if (result.bootstrapDone < 2)
        return;
    for (std::size_t j = 0; j < samples.size(); ++j) {
        std::sort(samples[j].begin(), samples[j].end());
        result.gLow[j] = Quantile(samples[j], 0.05);
        result.gHigh[j] = Quantile(samples[j], 0.95);
    }
}

}  // namespace

const char* LambdaRuleName(TLambdaRule rule)
{
    // Returns an empty string for any value outside the three named rules.
    switch (rule) {
    case TLambdaRule::Given:
        return "given";
    case TLambdaRule::LCurve:
        return "lcurve";
    case TLambdaRule::Gcv:
        return "gcv";
    }
    return "";
}

TSpectrumResult InvertSpectrum(const std::vector<TSpectrumCurve>& curves, const TSpectrumOptions& options)
{
    const TClock::time_point begin = TClock::now();
    CheckOptions(curves, options);
    TRun run;
    run.options = options;
    run.rows = detail::StackCurves(curves);
    run.grid = detail::MakeGrid(options.EMinEv, options.EMaxEv, options.levels);
    run.deadline = begin +
        std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(std::min(options.maxSeconds, 1e9)));

    TSpectrumResult result;
    result.E = run.grid.E;
    result.areaGiven = options.area.has_value();
    result.rule = options.rule;
    result.nuMode = options.nu.mode;

    detail::TNuOfLevel nu;
    TLambdaChoice choice;
    std::unique_ptr<TProblem> problem;
    switch (options.nu.mode) {
    case TNuMode::Given:
        nu = ConstantNu(options.nu.nu);
        break;
    case TNuMode::CompensationLaw: {
        const double a = options.nu.lawA, b = options.nu.lawB;
        // exp(a + b·E) is monotone in E, so finite positive values at both ends hold for every
        // level in between.
        for (const double E : {options.EMinEv, options.EMaxEv}) {
            const double value = std::exp(a + b * E);
            if (!(Finite(value) && value > 0))
                throw ESpectrumInput("補償則 ln ν = a + b·E の ν が E = " + core::ValueText(E) +
                                     " eV で数の範囲を超えます");
        }
        nu = [a, b](double E) { return std::exp(a + b * E); };
        break;
    }
    case TNuMode::Fitted: {
        TNuSearch search = FitNu(run);
        nu = ConstantNu(std::pow(10.0, search.log10Nu));
        choice = std::move(search.choice);
        result.log10NuError = search.log10NuError;
        break;
    }
    }
    problem = MakeProblem(run, nu);
    // A fitted ν already chose λ, in FitNu, on a problem at the same ν.
    if (options.nu.mode != TNuMode::Fitted)
        choice = ChooseLambda(run, *problem, options.rule, options.lambda);
    result.lambda = choice.lambda;
    result.lcurve = choice.points;

    const TSolution solution = problem->Solve(result.lambda, {}, nullptr, run.deadline);
    result.g = solution.g;
    result.residual = solution.residual;
    result.roughness = solution.roughness;
    result.reachFirst = problem->First();
    result.reachLast = problem->Last();
    for (std::size_t j = 0; j < result.g.size(); ++j)
        result.Nt += run.grid.weight[j] * result.g[j];
    result.peaks = detail::FindPeaks(run.grid.E, run.grid.weight, result.g, result.reachFirst, result.reachLast);

    // ν as reported: the given or fitted one, the law's at the largest maximum.
    std::size_t largest = result.reachFirst;
    for (std::size_t j = result.reachFirst; j <= result.reachLast; ++j)
        if (result.g[j] > result.g[largest])
            largest = j;
    result.nu = nu(result.E[largest]);
    result.log10Nu = std::log10(result.nu);
    if (result.log10NuError)
        result.nuError = result.nu * std::log(10.0) * *result.log10NuError;

    std::vector<double> fitted, background;
    problem->Curves(solution, fitted, background);
    double absolute = 0, total = 0;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        TCurveFit fit;
        fit.betaKPerMin = curves[c].betaKPerMin;
        fit.T = curves[c].T;
        fit.I = curves[c].I;
        for (std::size_t r = run.rows.curveBegin[c]; r < run.rows.curveBegin[c + 1]; ++r) {
            fit.fitted.push_back(fitted[r]);
            fit.background.push_back(background[r]);
            fit.residuals.push_back(run.rows.y[r] - fitted[r]);
            absolute += std::fabs(run.rows.y[r] - fitted[r]);
            // The figure of merit is 100·Σ|residual| over Σ fitted, where the fitted current
            // includes the background.
            total += fitted[r];
        }
        if (const std::optional<double> offset = NegativeTail(fit.I))
            result.notes.push_back(
                "曲線 " + std::to_string(c + 1) + " の裾の電流は平均して負です（最大の電流の " +
                core::SignificantText(100 * *offset, 2) +
                " %）。負の電流はエネルギー分布では表せず残差に残ります（背景を引くか、背景を推定してください）");
        result.curves.push_back(std::move(fit));
    }
    result.fom = 100 * absolute / total;

    result.resolution = problem->ResolutionWidths(result.lambda);
    // NaN when the level with the largest g had no positive response.
    result.resolutionEv = result.resolution[largest];
    Bootstrap(run, *problem, result.lambda, solution, fitted, result);

    if (result.reachFirst > 0 || result.reachLast + 1 < result.E.size())
        result.notes.push_back("曲線に現れる準位は " +
                               core::RangeText(result.E[result.reachFirst], result.E[result.reachLast], 4) +
                               " eV です。その外の g は決まらないので 0 としました");
    if (Finite(result.resolutionEv) && run.grid.step * kFineGridFactor < result.resolutionEv)
        result.notes.push_back("格子の間隔 " + core::SignificantText(run.grid.step, 3) + " eV はこのデータの分解能 " +
                               core::SignificantText(result.resolutionEv, 3) +
                               " eV よりはるかに細かく、分布を細かくは決められません");
    if (choice.atEnd)
        result.notes.push_back("選ばれた λ = " + core::SignificantText(result.lambda, 3) +
                               " は候補の範囲の端です。範囲を広げると変わるかもしれません");
    // A solve cut short by the deadline also reports not converged, so the iteration-cap note is
    // added only when time did not run out.
    if (!solution.converged && !run.timeLimit)
        result.notes.push_back("非負最小二乗が反復の上限で止まりました");
    result.timeLimit = run.timeLimit;
    if (run.timeLimit)
        result.notes.push_back("制限時間に達したため、それまでの最良の結果です");
    result.seconds = std::chrono::duration<double>(TClock::now() - begin).count();
    return result;
}

}  // namespace spectra
