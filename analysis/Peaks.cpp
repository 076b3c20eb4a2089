#include "analysis/Peaks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include <boost/math/tools/toms748_solve.hpp>

#include "LocalPolynomial.h"
#include "Text.h"

using namespace analysis_detail;

std::optional<double> TPeak::Tau() const
{
    if (!T1)
        return std::nullopt;
    return Tm - *T1;
}

std::optional<double> TPeak::Delta() const
{
    if (!T2)
        return std::nullopt;
    return *T2 - Tm;
}

std::optional<double> TPeak::Omega() const
{
    if (!T1 || !T2)
        return std::nullopt;
    return *T2 - *T1;
}

std::optional<double> TPeak::MuG() const
{
    if (!T1 || !T2)
        return std::nullopt;
    return (*T2 - Tm) / (*T2 - *T1);
}

namespace {

// A Gaussian's full width at half height over its standard deviation.
constexpr double kFwhmPerSigma = 2.3548200450309493;

// The interpolant of the smoothed curve through a few samples: in ln s where
// they are all positive, since a peak's top and flanks are then nearly
// parabolic (exactly so for a Gaussian), else in s.
struct TInterpolant {
    TLocalPolynomial p;
    bool logarithmic = false;

    double Value(double T) const { return logarithmic ? std::exp(p.Value(T)) : p.Value(T); }
    double Level(double value) const { return logarithmic ? std::log(value) : value; }
};

constexpr std::size_t kMaxInterpolationPoints = 7;

bool MakeInterpolant(const TPreparedCurve& c, std::size_t start, std::size_t count, double x0, TInterpolant& f)
{
    std::array<double, kMaxInterpolationPoints> y{};
    f.logarithmic = true;
    for (std::size_t j = 0; j < count; ++j)
        f.logarithmic = f.logarithmic && c.smooth[start + j] > 0;
    for (std::size_t j = 0; j < count; ++j)
        y[j] = f.logarithmic ? std::log(c.smooth[start + j]) : c.smooth[start + j];
    return f.p.Fit(c.T.data() + start, y.data(), count, static_cast<int>(count) - 1, x0);
}

// The root of g in [lo, hi], where g(lo) and g(hi) have opposite signs.
template <class F>
std::optional<double> Root(F g, double lo, double hi)
{
    const double glo = g(lo), ghi = g(hi);
    if (glo == 0)
        return lo;
    if (ghi == 0)
        return hi;
    if (!std::isfinite(glo) || !std::isfinite(ghi) || (glo > 0) == (ghi > 0))
        return std::nullopt;
    try {
        std::uintmax_t iterations = 200;
        const auto bracket = boost::math::tools::toms748_solve(g, lo, hi, glo, ghi,
                                                               boost::math::tools::eps_tolerance<double>(), iterations);
        const double root = 0.5 * (bracket.first + bracket.second);
        if (std::isfinite(root))
            return root;
    } catch (const std::exception&) {
        // A function that turns non-finite inside the bracket: no root here.
    }
    return std::nullopt;
}

struct TTop {
    double Tm, Im;
    std::optional<double> width;
};

// The maximum of the interpolant between the samples either side of the
// discrete maximum (a plateau from first to last), degree 6 on 7 samples,
// falling back to fewer where the interpolant does not turn there.
TTop RefineMaximum(const TPreparedCurve& c, std::size_t first, std::size_t last)
{
    const std::size_t n = c.size(), centre = (first + last) / 2;
    const double lo = c.T[first - 1], hi = c.T[last + 1];
    for (std::size_t count : {std::size_t{7}, std::size_t{5}, std::size_t{3}}) {
        if (count > n)
            continue;
        TInterpolant f;
        if (!MakeInterpolant(c, WindowStart(centre, count, n), count, c.T[centre], f))
            continue;
        // The slope falls through zero in the bracket: the root is a maximum.
        if (!(f.p.Slope(lo) > 0 && f.p.Slope(hi) < 0))
            continue;
        const auto Tm = Root([&](double T) { return f.p.Slope(T); }, lo, hi);
        if (!Tm)
            continue;
        const double Im = f.Value(*Tm);
        if (!std::isfinite(Im))
            continue;
        // The curvature of ln s is −1/σ² for a Gaussian; that of s, −Im/σ².
        const double curvature = f.p.Curvature(*Tm);
        std::optional<double> width;
        if (curvature < 0)
            width = kFwhmPerSigma * std::sqrt((f.logarithmic ? 1.0 : Im) / -curvature);
        return {*Tm, Im, width};
    }
    return {c.T[centre], c.smooth[centre], std::nullopt};
}

// Where the curve falls to half of Im between the peak's sample and bound
// (inclusive), going left (step −1) or right (+1).
std::optional<double> HalfPoint(const TPreparedCurve& c, std::size_t peak, double Im, std::size_t bound, int step)
{
    const double half = 0.5 * Im;
    std::size_t j = peak;
    while (j != bound && c.smooth[j] > half)
        j = step < 0 ? j - 1 : j + 1;
    if (c.smooth[j] > half)
        return std::nullopt;
    // The crossing lies between samples j and j∓1: interpolate over six
    // samples placed evenly about that interval.
    const std::size_t lower = step < 0 ? j : j - 1, n = c.size();
    const std::size_t count = std::min<std::size_t>(6, n);
    const std::size_t start = std::min(lower >= 2 ? lower - 2 : 0, n - count);
    const double lo = c.T[lower], hi = c.T[lower + 1];
    TInterpolant f;
    if (MakeInterpolant(c, start, count, 0.5 * (lo + hi), f)) {
        const double level = f.Level(half);
        if (const auto crossing = Root([&](double T) { return f.p.Value(T) - level; }, lo, hi))
            return crossing;
    }
    const double a = c.smooth[lower], b = c.smooth[lower + 1];
    return lo + (hi - lo) * (half - a) / (b - a);
}

struct TBase {
    double value;
    std::size_t index;
};

// For every sample, the lowest sample between it and the nearest strictly
// higher one on one side (or the curve's end): the monotone stack keeps each
// sample's minimum since the previous higher one, so this is O(n).
std::vector<TBase> Bases(const std::vector<double>& s, bool leftward)
{
    const std::size_t n = s.size();
    std::vector<TBase> base(n);
    std::vector<std::size_t> stack;
    stack.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = leftward ? k : n - 1 - k;
        TBase lowest{s[i], i};
        while (!stack.empty() && s[stack.back()] <= s[i]) {
            if (base[stack.back()].value < lowest.value)
                lowest = base[stack.back()];
            stack.pop_back();
        }
        base[i] = lowest;
        stack.push_back(i);
    }
    return base;
}

struct TMaximum {
    std::size_t first, last;  // a plateau of equal samples, usually one
    double prominence;
    // The lowest samples between it and the nearest higher ones (or the ends).
    std::size_t leftBase, rightBase;
};

// The strict local maxima of s (plateaus as one), none at the curve's ends,
// where the curve may go on rising.
std::vector<TMaximum> Maxima(const std::vector<double>& s)
{
    const std::size_t n = s.size();
    const std::vector<TBase> left = Bases(s, true), right = Bases(s, false);
    std::vector<TMaximum> maxima;
    for (std::size_t i = 1; i + 1 < n;) {
        if (!(s[i] > s[i - 1])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < n && s[j + 1] == s[i])
            ++j;
        if (j + 1 < n && s[j + 1] < s[i])
            maxima.push_back({i, j, s[i] - std::max(left[i].value, right[j].value), left[i].index, right[j].index});
        i = j + 1;
    }
    return maxima;
}

std::size_t LowestBetween(const std::vector<double>& s, std::size_t from, std::size_t to)
{
    return static_cast<std::size_t>(std::min_element(s.begin() + static_cast<std::ptrdiff_t>(from),
                                                     s.begin() + static_cast<std::ptrdiff_t>(to) + 1) -
                                    s.begin());
}

void AddHalfWidths(const TPreparedCurve& c, TPeak& peak)
{
    peak.T1 = HalfPoint(c, peak.index, peak.Im, peak.leftValley, -1);
    peak.T2 = HalfPoint(c, peak.index, peak.Im, peak.rightValley, +1);
    std::string reason;
    auto explain = [&](bool found, std::size_t valley, std::size_t end, const char* side) {
        if (found)
            return;
        if (!reason.empty())
            reason += "。";
        reason += side;
        reason += valley == end ? "の半値点が曲線の範囲の外です" : "の半値点が隣のピークに隠れています";
    };
    explain(peak.T1.has_value(), peak.leftValley, 0, "低温側");
    explain(peak.T2.has_value(), peak.rightValley, c.size() - 1, "高温側");
    peak.halfWidthReason = reason;
}

// Shoulders: peaks of −d²I/dT² that are not the curvature peak of a maximum
// in the same concave stretch of the curve. A component on the steep flank of
// a bigger one may leave the curve convex and show only as a dip of d²I/dT²,
// so the sign does not matter. Its size comes from the dip: a Gaussian of
// height A and width σ has d²I/dT² = −A/σ² at its centre and +2e^(−3/2)·A/σ²
// at ±√3σ, where the dip's sides turn.
std::vector<TPeak> Shoulders(const TPreparedCurve& c, const std::vector<TPeak>& maxima, double minHeight,
                             double minCurvature)
{
    // The noise of the curvature at sample i, from the derivative filter's
    // weights there.
    auto curvatureNoise = [&](std::size_t i) {
        const std::size_t window = std::min(static_cast<std::size_t>(c.derivativeWindow), c.size());
        const std::size_t start = WindowStart(i, window, c.size());
        const int degree = std::min(c.degree, static_cast<int>(window) - 1);
        return c.noise * NoiseGain(c.T.data() + start, window, degree, c.T[i], 2);
    };
    const std::size_t n = c.size();
    std::vector<double> bend(n);
    for (std::size_t i = 0; i < n; ++i)
        bend[i] = -c.curvature[i];
    double largest = 0;
    for (double b : bend)
        largest = std::fmax(largest, std::fabs(b));
    if (!(largest > 0))
        return {};
    // The derivatives at the curve's ends come from windows shifted inwards
    // and are the least reliable; a shoulder there cannot be told apart.
    const std::size_t margin = static_cast<std::size_t>(c.derivativeWindow / 2);
    std::vector<TMaximum> candidates;
    for (const TMaximum& m : Maxima(bend))
        if (m.first >= margin && m.last + margin < n && m.prominence >= minCurvature * largest &&
            m.prominence >= 2 * kNoiseProminence * curvatureNoise((m.first + m.last) / 2))
            candidates.push_back(m);

    std::vector<bool> owned(candidates.size(), false);
    for (const TPeak& peak : maxima) {
        if (!(bend[peak.index] > 0))
            continue;
        std::size_t a = peak.index, b = peak.index;  // its concave stretch
        while (a > 0 && bend[a - 1] > 0)
            --a;
        while (b + 1 < n && bend[b + 1] > 0)
            ++b;
        std::size_t best = candidates.size();
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const std::size_t at = (candidates[k].first + candidates[k].last) / 2;
            const double distance = std::fabs(c.T[at] - peak.Tm);
            if (at >= a && at <= b && distance < bestDistance) {
                best = k;
                bestDistance = distance;
            }
        }
        if (best < candidates.size())
            owned[best] = true;
    }

    constexpr double kDipPerHeight = 1 + 2 * 0.22313016014842982;  // 1 + 2e^(−3/2)
    std::vector<TPeak> shoulders;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (owned[k])
            continue;
        const TMaximum& m = candidates[k];
        const std::size_t at = (m.first + m.last) / 2;
        // The curvature peak between the samples, by a parabola through three.
        double Ts = c.T[at];
        TLocalPolynomial p;
        if (p.Fit(c.T.data() + at - 1, bend.data() + at - 1, 3, 2, c.T[at]))
            if (const auto top = Root([&](double T) { return p.Slope(T); }, c.T[at - 1], c.T[at + 1]))
                Ts = *top;
        // The nearer side of the dip gives σ; the farther may run on into a
        // neighbour's curvature.
        const double sigma = std::fmin(Ts - c.T[m.leftBase], c.T[m.rightBase] - Ts) / std::sqrt(3.0);
        TPeak s;
        s.shoulder = true;
        s.Tm = Ts;
        s.Im = SmoothedValueAt(c, Ts);
        s.index = at;
        s.leftValley = m.leftBase;
        s.rightValley = m.rightBase;
        s.prominence = m.prominence * sigma * sigma / kDipPerHeight;
        if (!(s.prominence >= minHeight) || !(s.Im >= minHeight) || !(sigma > 0))
            continue;
        s.curvatureWidth = kFwhmPerSigma * sigma;
        s.halfWidthReason = "肩（ショルダー）の半値点は曲線に現れません";
        shoulders.push_back(s);
    }
    return shoulders;
}

}  // namespace

double SmoothedValueAt(const TPreparedCurve& c, double T)
{
    const std::size_t n = c.size();
    if (!(T >= c.T.front() && T <= c.T.back()))
        throw EAnalysisInput("温度 " + NumberText(T) + " K は曲線の範囲（" + NumberText(c.T.front()) + "–" +
                             NumberText(c.T.back()) + " K）の外です");
    const std::size_t upper =
        std::min<std::size_t>(static_cast<std::size_t>(std::upper_bound(c.T.begin(), c.T.end(), T) - c.T.begin()),
                              n - 1);
    const std::size_t lower = upper - 1;
    const std::size_t count = std::min<std::size_t>(6, n);
    const std::size_t start = std::min(lower >= 2 ? lower - 2 : 0, n - count);
    TInterpolant f;
    if (MakeInterpolant(c, start, count, T, f)) {
        const double v = f.Value(T);
        if (std::isfinite(v))
            return v;
    }
    const double a = c.smooth[lower], b = c.smooth[upper];
    return a + (b - a) * (T - c.T[lower]) / (c.T[upper] - c.T[lower]);
}

TPeakSearch FindPeaks(const TPreparedCurve& c, const TPeakOptions& options)
{
    auto fraction = [](double value, const char* what) {
        if (!(value > 0 && value < 1))
            throw EAnalysisInput(std::string(what) + "は 0 より大きく 1 より小さくしてください（" +
                                 NumberText(value) + "）");
    };
    fraction(options.minProminence, "ピークの突出度のしきい値");
    fraction(options.minShoulderCurvature, "肩の曲率のしきい値");

    TPeakSearch search;
    const std::vector<double>& s = c.smooth;
    const auto [lowest, highest] = std::minmax_element(s.begin(), s.end());
    const double range = *highest - *lowest;
    if (!(*highest > 0) || !(range > 0)) {
        search.reason = "曲線に正のピークがありません";
        return search;
    }
    const double minHeight = std::max(options.minProminence * range, kNoiseProminence * c.noise);

    std::vector<TMaximum> kept;
    for (const TMaximum& m : Maxima(s))
        if (m.prominence >= minHeight && s[m.first] > 0)
            kept.push_back(m);
    std::vector<TPeak> maxima;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        TPeak p;
        p.index = (kept[k].first + kept[k].last) / 2;
        p.prominence = kept[k].prominence;
        p.leftValley = LowestBetween(s, k == 0 ? 0 : kept[k - 1].last, kept[k].first);
        p.rightValley = LowestBetween(s, kept[k].last, k + 1 == kept.size() ? s.size() - 1 : kept[k + 1].first);
        const TTop top = RefineMaximum(c, kept[k].first, kept[k].last);
        p.Tm = top.Tm;
        p.Im = top.Im;
        p.curvatureWidth = top.width;
        AddHalfWidths(c, p);
        maxima.push_back(p);
    }

    search.peaks = maxima;
    if (options.shoulders) {
        for (const TPeak& shoulder : Shoulders(c, maxima, minHeight, options.minShoulderCurvature))
            search.peaks.push_back(shoulder);
        std::sort(search.peaks.begin(), search.peaks.end(),
                  [](const TPeak& a, const TPeak& b) { return a.Tm < b.Tm; });
    }
    if (search.peaks.empty()) {
        search.reason = "突出度がしきい値（範囲の " + NumberText(options.minProminence) + "）を超えるピークがありません";
        return search;
    }
    std::vector<std::size_t> order(search.peaks.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return search.peaks[a].prominence > search.peaks[b].prominence;
    });
    for (std::size_t r = 0; r < order.size(); ++r)
        search.peaks[order[r]].rank = r + 1;
    return search;
}

std::vector<TPeak> MostProminent(const std::vector<TPeak>& peaks, std::size_t n)
{
    std::vector<TPeak> chosen = peaks;
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const TPeak& a, const TPeak& b) { return a.prominence > b.prominence; });
    if (chosen.size() > n)
        chosen.resize(n);
    std::sort(chosen.begin(), chosen.end(), [](const TPeak& a, const TPeak& b) { return a.Tm < b.Tm; });
    return chosen;
}
