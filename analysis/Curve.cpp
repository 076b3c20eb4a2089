/*
 * Turns raw temperature and current arrays into a prepared curve. The inputs are validated, then
 * sorted by temperature, with duplicate temperatures merged. The code then estimates the current's
 * white noise and picks the smoothing and derivative windows, automatically when an option is 0. A
 * Savitzky–Golay filter then produces the smoothed current, the slope and the curvature. Curvature
 * noise is the noise estimate times the filter's curvature gain at each point.
 */
#include "analysis/Curve.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "LocalPolynomial.h"
#include "core/Numbers.h"

namespace analysis {

using namespace detail;

namespace {

constexpr int kMaxWindow = static_cast<int>(kMaxPolynomialPoints);
constexpr int kMinDerivativeWindow = 7;

// Odd, at least least, and no wider than the local-polynomial limit. For example, 7 passes with
// least 7, but 8 and 9 fail with least 11.
bool IsOddWindow(int window, int least)
{
    return window >= least && window <= kMaxWindow && window % 2 == 1;
}

void CheckOptions(const TSmoothingOptions& o)
{
    // A window of 0 means chosen automatically, so only a nonzero window is checked.
    if (o.window != 0 && !IsOddWindow(o.window, 1))
        throw EAnalysisInput("平滑化の窓は 1 から " + std::to_string(kMaxWindow) + " までの奇数の点数にしてください（" +
                             std::to_string(o.window) + "）");
    if (o.degree < 2 || o.degree > kMaxPolynomialDegree)
        throw EAnalysisInput("平滑化の多項式の次数は 2 から " + std::to_string(kMaxPolynomialDegree) +
                             " にしてください（" + std::to_string(o.degree) + "）");
    // The derivative window has a larger minimum, because slope and curvature need more points
    // than the smoothed value.
    if (o.derivativeWindow != 0 && !IsOddWindow(o.derivativeWindow, kMinDerivativeWindow))
        throw EAnalysisInput("微分の窓は " + std::to_string(kMinDerivativeWindow) + " から " +
                             std::to_string(kMaxWindow) + " までの奇数の点数にしてください（" +
                             std::to_string(o.derivativeWindow) + "）");
}

void CheckPoints(const std::vector<double>& T, const std::vector<double>& I)
{
    if (T.size() != I.size())
        throw EAnalysisInput("温度と電流の点数が違います（温度 " + std::to_string(T.size()) + " 点、電流 " +
                             std::to_string(I.size()) + " 点）");
    for (std::size_t i = 0; i < T.size(); ++i) {
        // The negated comparison also rejects NaN temperatures.
        if (!std::isfinite(T[i]) || !(T[i] > 0))
            throw EAnalysisInput(std::to_string(i + 1) + " 点目の温度 " + core::ValueText(T[i]) +
                                 " K は正の有限の値ではありません");
        if (!std::isfinite(I[i]))
            throw EAnalysisInput(std::to_string(i + 1) + " 点目の電流 " + core::ValueText(I[i]) +
                                 " は有限の値ではありません");
    }
}

// Sorted by temperature; equal temperatures become one point with the mean
// current. Returns how many points were merged away.
std::size_t SortAndMerge(std::vector<double>& T, std::vector<double>& I)
{
    // greater_equal finds the first pair that does not strictly increase. Equal neighbours count,
    // so T = 1, 2, 2 also goes on to be merged.
    if (std::adjacent_find(T.begin(), T.end(), std::greater_equal<double>()) == T.end())
        return 0;  // already strictly increasing, as most curves are
    std::vector<std::size_t> order(T.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort keeps equal temperatures adjacent, with their original order, for the
    // grouping below.
    if (!std::is_sorted(T.begin(), T.end()))
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
    std::vector<double> sortedT, sortedI;
    sortedT.reserve(T.size());
    sortedI.reserve(T.size());
    // Example: T = {3, 1, 3} with I = {a, b, c} gives order {1, 0, 2}, then T = {1, 3} and I = {b,
    // (a + c)/2}. One point is merged away.
    for (std::size_t k = 0; k < order.size();) {
        const double t = T[order[k]];
        long double sum = 0;
        std::size_t count = 0;
        for (; k < order.size() && T[order[k]] == t; ++k, ++count)
            sum += I[order[k]];
        sortedT.push_back(t);
        sortedI.push_back(static_cast<double>(sum / static_cast<long double>(count)));
    }
    const std::size_t merged = T.size() - sortedT.size();
    T = std::move(sortedT);
    I = std::move(sortedI);
    return merged;
}

// Compares every step with the mean spacing over the whole range, to a relative tolerance of 1e−9.
bool IsUniform(const std::vector<double>& T)
{
    const std::size_t n = T.size();
    const double h = (T[n - 1] - T[0]) / static_cast<double>(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (std::fabs(T[i + 1] - T[i] - h) > 1e-9 * h)
            return false;
    return true;
}

// The noise of I: each point against the quintic through its six nearest
// neighbours (which a smooth curve follows to far below any measurement's
// noise), normalised to the noise of one point, then a median, so that peaks
// and steps do not count as noise. On a uniform grid the quintic's weights
// are the same everywhere.
double EstimateNoise(const std::vector<double>& T, const std::vector<double>& I, bool uniform)
{
    // Too few points to tell noise from the curve's own shape: none.
    const std::size_t n = T.size();
    if (n < kMinNoisePoints)
        return 0;
    double weight[7] = {}, norm = 0;
    // For the six neighbours of i, each l_j is the Lagrange basis polynomial evaluated at T[i],
    // and i itself gets weight 0. With white noise, I_i − Σ l_j·I_j has variance σ²(1 + Σ l_j²),
    // so norm rescales each residual to one point's σ.
    auto weights = [&](std::size_t i) {
        norm = 1;
        for (std::size_t j = i - 3; j <= i + 3; ++j) {
            double l = 0;
            if (j != i) {
                l = 1;
                for (std::size_t m = i - 3; m <= i + 3; ++m)
                    if (m != i && m != j)
                        l *= (T[i] - T[m]) / (T[j] - T[m]);
            }
            weight[j + 3 - i] = l;
            norm += l * l;
        }
        norm = std::sqrt(norm);
    };
    // Evenly spaced points give the same weights everywhere, so they are computed once, at the
    // middle.
    if (uniform)
        weights(n / 2);
    std::vector<double> residuals;
    residuals.reserve(n - 6);
    // Only points with three neighbours on each side get a residual, which makes n − 6 in all.
    for (std::size_t i = 3; i + 3 < n; ++i) {
        if (!uniform)
            weights(i);
        double predicted = 0;
        for (std::size_t k = 0; k < 7; ++k)
            predicted += weight[k] * I[i + k - 3];
        residuals.push_back(std::fabs(I[i] - predicted) / norm);
    }
    auto middle = residuals.begin() + static_cast<std::ptrdiff_t>(residuals.size() / 2);
    std::nth_element(residuals.begin(), middle, residuals.end());
    // The median absolute residual of Gaussian noise is σ/1.4826, so this scaling recovers σ.
    return 1.4826 * *middle;
}

// Each pointer left null skips that output.
struct TFilterOutput {
    std::vector<double>* value = nullptr;
    std::vector<double>* slope = nullptr;
    std::vector<double>* curvature = nullptr;
    std::vector<double>* curvatureGain = nullptr;  // how much noise reaches the curvature
};

void Store(const TCentreFit& fit, std::size_t i, const TFilterOutput& out)
{
    if (out.value)
        (*out.value)[i] = fit.value;
    if (out.slope)
        (*out.slope)[i] = fit.slope;
    if (out.curvature)
        (*out.curvature)[i] = fit.curvature;
    if (out.curvatureGain)
        (*out.curvatureGain)[i] = fit.gain[2];
}

TCentreFit FitAt(const std::vector<double>& T, const std::vector<double>& y, std::size_t i, std::size_t window,
                 int degree)
{
    // The window's start comes from WindowStart, but the fit is always evaluated at T[i] itself.
    const std::size_t start = WindowStart(i, window, T.size());
    return FitAtCentre(T.data() + start, y.data() + start, window, degree, T[i]);
}

// Savitzky–Golay: at every point, the value and derivatives of the
// least-squares polynomial over the window around it (shifted inwards at the
// ends). On a uniform grid the interior is a fixed convolution; otherwise
// every point gets its own fit in its true temperatures.
void Filter(const std::vector<double>& T, const std::vector<double>& y, std::size_t window, int degree, bool uniform,
            const TFilterOutput& out)
{
    const std::size_t n = T.size();
    // Clipping to n keeps a window from reaching past a short curve.
    window = std::min(window, n);
    for (std::vector<double>* v : {out.value, out.slope, out.curvature, out.curvatureGain})
        if (v)
            v->assign(n, 0.0);
    const std::size_t half = window / 2;
    // Uneven spacing, or too short a curve to have an interior worth a convolution, gets a
    // separate fit at every point.
    if (!uniform || n < 2 * window) {
        for (std::size_t i = 0; i < n; ++i)
            Store(FitAt(T, y, i, window, degree), i, out);
        return;
    }
    // The weights of the centre value and derivatives, from the fits to unit
    // vectors on the grid around one interior point.
    std::vector<double> w0(window), w1(window), w2(window), unit(window, 0.0);
    // A least-squares fit is linear in y, so fitting each unit vector on one centred grid gives
    // the convolution weights. Evenly spaced points make those weights the same at every interior
    // point.
    const double* grid = T.data() + (n / 2 - half);
    for (std::size_t j = 0; j < window; ++j) {
        unit[j] = 1;
        const TCentreFit fit = FitAtCentre(grid, unit.data(), window, degree, grid[half]);
        w0[j] = fit.value;
        w1[j] = fit.slope;
        w2[j] = fit.curvature;
        unit[j] = 0;
    }
    // With white noise σ, the curvature's deviation is σ times the weights' Euclidean norm.
    double gain = 0;
    for (double w : w2)
        gain += w * w;
    gain = std::sqrt(gain);
    for (std::size_t i = 0; i < n; ++i) {
        // Points within half a window of either end have no centred window, so they fall back to
        // individual fits.
        if (i < half || i + half >= n) {
            Store(FitAt(T, y, i, window, degree), i, out);
            continue;
        }
        const double* yy = y.data() + (i - half);
        TCentreFit fit;
        for (std::size_t j = 0; j < window; ++j) {
            fit.value += w0[j] * yy[j];
            fit.slope += w1[j] * yy[j];
            fit.curvature += w2[j] * yy[j];
        }
        // Only the curvature gain is set. Filter's callers read no other gain.
        fit.gain[2] = gain;
        Store(fit, i, out);
    }
}

}  // namespace

TPreparedCurve PrepareCurve(std::vector<double> T, std::vector<double> I, const TSmoothingOptions& options)
{
    CheckOptions(options);
    CheckPoints(T, I);
    if (T.size() < kMinAnalysisPoints)
        throw EAnalysisInput("点が " + std::to_string(T.size()) + " 点しかありません。解析には " +
                             std::to_string(kMinAnalysisPoints) + " 点以上が必要です");
    TPreparedCurve c;
    c.mergedPoints = SortAndMerge(T, I);
    // Checked again, because merging can leave fewer distinct temperatures than were given.
    if (T.size() < kMinAnalysisPoints)
        throw EAnalysisInput("温度の違う点が " + std::to_string(T.size()) + " 点しかありません。解析には " +
                             std::to_string(kMinAnalysisPoints) + " 点以上が必要です");
    c.T = std::move(T);
    c.I = std::move(I);

    c.uniform = IsUniform(c.T);
    c.noise = EstimateNoise(c.T, c.I, c.uniform);
    const auto [lowest, highest] = std::minmax_element(c.I.begin(), c.I.end());
    const double range = *highest - *lowest;
    c.window = options.window;
    if (c.window == 0)
        c.window = c.noise <= kSmoothCurveNoise * range ? 1 : kNoisyCurveWindow;
    c.derivativeWindow = options.derivativeWindow;
    if (c.derivativeWindow == 0)
        c.derivativeWindow = std::max(kMinDerivativeWindow, std::min(2 * c.window + 1, kMaxWindow));

    // A window cannot be longer than the curve.
    const int longest = static_cast<int>(c.size() % 2 == 1 ? c.size() : c.size() - 1);
    c.window = std::min(c.window, longest);
    c.derivativeWindow = std::min(c.derivativeWindow, longest);
    c.degree = options.degree;
    const std::size_t window = static_cast<std::size_t>(c.window);
    // With window 1, the filter would return the data unchanged, so the measured current is
    // copied.
    if (window == 1)
        c.smooth = c.I;
    else
        Filter(c.T, c.I, window, options.degree, c.uniform, {&c.smooth, nullptr, nullptr});
    std::vector<double> gain;
    // Slope and curvature always come from the derivative window, even when the current is not
    // smoothed.
    Filter(c.T, c.I, static_cast<std::size_t>(c.derivativeWindow), options.degree, c.uniform,
           {nullptr, &c.slope, &c.curvature, &gain});
    c.curvatureNoise.resize(gain.size());
    for (std::size_t i = 0; i < gain.size(); ++i)
        c.curvatureNoise[i] = c.noise * gain[i];
    return c;
}

}  // namespace analysis
