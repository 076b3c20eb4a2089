#include "analysis/Peaks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include <boost/math/tools/toms748_solve.hpp>

#include "LocalPolynomial.h"
#include "core/Numbers.h"

namespace analysis {

using namespace detail;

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
        // The interpolant must span the bracket: a long plateau (quantised
        // counts) keeps its middle.
        if (count > n || last - first + 3 > count)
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
    const double linear = lo + (hi - lo) * (half - a) / (b - a);
    if (!std::isfinite(linear))
        return std::nullopt;
    return linear;
}

struct TBase {
    double value;
    std::size_t index;
};

struct TMaximum {
    std::size_t first, last;  // a plateau of equal samples, usually one
    double prominence;
    // The lowest samples between it and the nearest higher ones (or the ends).
    std::size_t leftBase, rightBase;
};

// For each sample at[k] (in the order of the pass), the lowest sample between
// it and the nearest strictly higher one on the side the pass comes from (or
// the curve's end). A monotone stack keeps each candidate's lowest sample
// since the previous higher one, so this is O(n) with a small stack.
template <class Index>
std::vector<TBase> Bases(const std::vector<double>& s, const std::vector<std::size_t>& at, Index position)
{
    const std::size_t n = s.size();
    std::vector<TBase> bases;
    bases.reserve(at.size());
    std::vector<std::pair<std::size_t, TBase>> stack;
    std::size_t next = 0;
    for (std::size_t k = 0; k < n && next < at.size(); ++k) {
        const std::size_t i = position(k);
        TBase lowest{s[i], i};
        while (!stack.empty() && s[stack.back().first] <= s[i]) {
            if (stack.back().second.value < lowest.value)
                lowest = stack.back().second;
            stack.pop_back();
        }
        stack.push_back({i, lowest});
        if (i == at[next]) {
            bases.push_back(lowest);
            ++next;
        }
    }
    return bases;
}

// The strict local maxima of s (plateaus as one), none at the curve's ends,
// where the curve may go on rising.
std::vector<TMaximum> Maxima(const std::vector<double>& s)
{
    const std::size_t n = s.size();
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
            maxima.push_back({i, j, 0, 0, 0});
        i = j + 1;
    }
    std::vector<std::size_t> firsts, lasts;
    for (const TMaximum& m : maxima)
        firsts.push_back(m.first);
    for (auto m = maxima.rbegin(); m != maxima.rend(); ++m)
        lasts.push_back(m->last);
    const std::vector<TBase> left = Bases(s, firsts, [](std::size_t k) { return k; });
    const std::vector<TBase> right = Bases(s, lasts, [n](std::size_t k) { return n - 1 - k; });
    for (std::size_t k = 0; k < maxima.size(); ++k) {
        const TBase& l = left[k];
        const TBase& r = right[maxima.size() - 1 - k];
        maxima[k].prominence = s[maxima[k].first] - std::max(l.value, r.value);
        maxima[k].leftBase = l.index;
        maxima[k].rightBase = r.index;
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

// How far above the noise a peak must stand: the largest of n noise samples
// lies about √(2 ln n) deviations out, a prominence spans two samples (√2),
// and a margin of two deviations.
double NoiseFactor(std::size_t n)
{
    return std::sqrt(2.0) * (std::sqrt(2 * std::log(static_cast<double>(std::max<std::size_t>(n, 2)))) + 2);
}

// The deviation of the noise in the smoothed curve at sample i, from the
// filter's weights there.
double SmoothedNoise(const TPreparedCurve& c, std::size_t i)
{
    if (c.window == 1)
        return c.noise;
    const std::size_t window = std::min(static_cast<std::size_t>(c.window), c.size());
    const std::size_t start = WindowStart(i, window, c.size());
    return c.noise * NoiseGain(c.T.data() + start, window, c.degree, c.T[i], 0);
}

// Shoulders: peaks of −d²I/dT² where the curve is concave (d²I/dT² < 0)
// that are not the curvature peak of a maximum in the same concave stretch.
// A shoulder's size is the height of its bump above the chord of its concave
// stretch, which for a Gaussian bump of height A between its inflection
// points is (1 − e^(−1/2))·A.
// On request also the dips of a positive d²I/dT² (TPeakOptions::
// convexShoulders), sized from the dip: a Gaussian of height A and width σ
// adds −A/σ² to d²I/dT² at its centre and +2e^(−3/2)·A/σ² at ±√3σ, where
// the dip's walls are.
std::vector<TPeak> Shoulders(const TPreparedCurve& c, const std::vector<TPeak>& maxima, double minHeight,
                             const TPeakOptions& options)
{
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
    const double noiseFactor = options.noiseMargin * NoiseFactor(n);
    std::vector<TMaximum> candidates;
    for (const TMaximum& m : Maxima(bend)) {
        const std::size_t at = (m.first + m.last) / 2;
        if (m.first >= margin && m.last + margin < n && (bend[at] > 0 || options.convexShoulders) &&
            m.prominence >= options.minShoulderCurvature * largest &&
            m.prominence >= noiseFactor * c.curvatureNoise[at])
            candidates.push_back(m);
    }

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

    const double chordPerHeight = 1 - std::exp(-0.5);
    std::vector<TPeak> shoulders;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (owned[k])
            continue;
        const TMaximum& m = candidates[k];
        const std::size_t at = (m.first + m.last) / 2;
        // The ends of the bump: where the curve stops being concave, or the
        // lowest −d²I/dT² before a higher curvature peak (a wiggle of the
        // curvature on the way is no end).
        std::size_t a = m.first, b = m.last;
        while (a > m.leftBase && bend[a - 1] > 0)
            --a;
        while (b < m.rightBase && bend[b + 1] > 0)
            ++b;
        // The curvature peak between the samples, by a parabola through three.
        double Ts = c.T[at];
        TLocalPolynomial p;
        if (p.Fit(c.T.data() + at - 1, bend.data() + at - 1, 3, 2, c.T[at]))
            if (const auto top = Root([&](double T) { return p.Slope(T); }, c.T[at - 1], c.T[at + 1]))
                Ts = *top;
        TPeak s;
        s.shoulder = true;
        s.Tm = Ts;
        s.Im = SmoothedValueAt(c, Ts);
        s.index = at;
        s.leftValley = a;
        s.rightValley = b;
        if (bend[at] > 0) {
            const double chord = c.smooth[a] + (c.smooth[b] - c.smooth[a]) * (Ts - c.T[a]) / (c.T[b] - c.T[a]);
            s.prominence = s.Im - chord;
            s.curvatureWidth = kFwhmPerSigma * std::sqrt(s.prominence / chordPerHeight / bend[at]);
        } else {
            // The dip's walls: the nearest turns of −d²I/dT² on either side
            // (the nearer ones under noise, which makes the size smaller, not
            // larger).
            std::size_t wallL = m.first, wallR = m.last;
            while (wallL > m.leftBase && bend[wallL - 1] < bend[wallL])
                --wallL;
            while (wallR < m.rightBase && bend[wallR + 1] < bend[wallR])
                ++wallR;
            const double depth = bend[at] - std::max(bend[wallL], bend[wallR]);
            const double sigma = std::fmin(Ts - c.T[wallL], c.T[wallR] - Ts) / std::sqrt(3.0);
            s.prominence = depth * sigma * sigma / (1 + 2 * std::exp(-1.5));
            s.curvatureWidth = kFwhmPerSigma * sigma;
            s.leftValley = wallL;
            s.rightValley = wallR;
        }
        if (!(s.prominence >= minHeight) || !(s.Im >= minHeight))
            continue;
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
        throw EAnalysisInput("温度 " + core::ValueText(T) + " K は曲線の範囲（" + core::ValueText(c.T.front()) + "–" +
                             core::ValueText(c.T.back()) + " K）の外です");
    const std::size_t upper = std::min<std::size_t>(
        static_cast<std::size_t>(std::upper_bound(c.T.begin(), c.T.end(), T) - c.T.begin()), n - 1);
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
                                 core::ValueText(value) + "）");
    };
    fraction(options.minProminence, "ピークの突出度のしきい値");
    fraction(options.minShoulderCurvature, "肩の曲率のしきい値");
    if (!(options.noiseMargin >= 0) || !std::isfinite(options.noiseMargin))
        throw EAnalysisInput("雑音に対する余裕は 0 以上の有限の値にしてください（" +
                             core::ValueText(options.noiseMargin) + "）");

    TPeakSearch search;
    const std::vector<double>& s = c.smooth;
    const auto [lowest, highest] = std::minmax_element(s.begin(), s.end());
    const double range = *highest - *lowest;
    if (!(*highest > 0) || !(range > 0)) {
        search.reason = "曲線に正のピークがありません";
        return search;
    }
    const double minHeight = std::max(options.minProminence * range,
                                      options.noiseMargin * NoiseFactor(c.size()) * SmoothedNoise(c, c.size() / 2));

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
        for (const TPeak& shoulder : Shoulders(c, maxima, minHeight, options))
            search.peaks.push_back(shoulder);
        std::sort(search.peaks.begin(), search.peaks.end(), [](const TPeak& a, const TPeak& b) { return a.Tm < b.Tm; });
    }
    if (search.peaks.empty()) {
        search.reason =
            "突出度がしきい値（範囲の " + core::ValueText(options.minProminence) + "）を超えるピークがありません";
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

const TPeak* MostProminentMaximum(const std::vector<TPeak>& peaks)
{
    const TPeak* best = nullptr;
    for (const TPeak& p : peaks)
        if (!p.shoulder && (!best || p.prominence > best->prominence))
            best = &p;
    return best;
}

}  // namespace analysis
