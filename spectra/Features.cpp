#include "Features.h"

#include <algorithm>
#include <cmath>

namespace spectra::detail {

namespace {

// Where the values fall below `half` walking from `at` by `direction`, as an
// energy; NaN when they do not before the end.
double Crossing(const std::vector<double>& E, const std::vector<double>& values, std::size_t first, std::size_t last,
                std::size_t at, int direction, double half)
{
    std::size_t j = at;
    while (true) {
        if ((direction < 0 && j == first) || (direction > 0 && j == last))
            return NAN;
        const std::size_t next = direction < 0 ? j - 1 : j + 1;
        if (values[next] < half) {
            const double t = (values[j] - half) / (values[j] - values[next]);
            return E[j] + t * (E[next] - E[j]);
        }
        j = next;
    }
}

}  // namespace

double HalfMaximumWidth(const std::vector<double>& E, const std::vector<double>& values, std::size_t first,
                        std::size_t last, std::size_t at)
{
    const double half = values[at] / 2;
    const double left = Crossing(E, values, first, last, at, -1, half);
    const double right = Crossing(E, values, first, last, at, +1, half);
    if (std::isnan(left) && std::isnan(right))
        return E[last] - E[first];
    if (std::isnan(left))
        return 2 * (right - E[at]);
    if (std::isnan(right))
        return 2 * (E[at] - left);
    return right - left;
}

std::vector<TSpectrumPeak> FindPeaks(const std::vector<double>& E, const std::vector<double>& weight,
                                     const std::vector<double>& g, std::size_t first, std::size_t last)
{
    std::vector<TSpectrumPeak> peaks;
    if (last <= first)
        return peaks;
    const double largest = *std::max_element(g.begin() + std::ptrdiff_t(first), g.begin() + std::ptrdiff_t(last) + 1);
    if (!(largest > 0))
        return peaks;

    // Local maxima, a plateau counted once (at its left end).
    std::vector<std::size_t> maxima;
    for (std::size_t j = first; j <= last; ++j) {
        const bool risesFromLeft = j == first || g[j] > g[j - 1];
        std::size_t k = j;
        while (k < last && g[k + 1] == g[j])
            ++k;
        const bool fallsToRight = k == last || g[k + 1] < g[j];
        if (risesFromLeft && fallsToRight && g[j] > 0)
            maxima.push_back(j);
        j = k;
    }
    // Prominence: the height above the higher of the lowest points between
    // the maximum and the nearest higher ground on either side.
    std::vector<std::size_t> kept;
    for (const std::size_t m : maxima) {
        double leftMin = g[m], rightMin = g[m];
        std::size_t j = m;
        while (j > first && g[j - 1] <= g[m]) {
            --j;
            leftMin = std::min(leftMin, g[j]);
        }
        if (j == first && g[j] <= g[m])
            leftMin = std::min(leftMin, 0.0);
        j = m;
        while (j < last && g[j + 1] <= g[m]) {
            ++j;
            rightMin = std::min(rightMin, g[j]);
        }
        if (j == last && g[j] <= g[m])
            rightMin = std::min(rightMin, 0.0);
        if (g[m] - std::max(leftMin, rightMin) >= kPeakProminence * largest)
            kept.push_back(m);
    }

    // Lobes: parted at the lowest point between neighbouring maxima, whose
    // weight is shared half and half.
    std::vector<std::size_t> bounds{first};
    for (std::size_t p = 0; p + 1 < kept.size(); ++p) {
        std::size_t low = kept[p];
        for (std::size_t j = kept[p]; j <= kept[p + 1]; ++j)
            if (g[j] < g[low])
                low = j;
        bounds.push_back(low);
    }
    bounds.push_back(last);
    for (std::size_t p = 0; p < kept.size(); ++p) {
        const std::size_t from = bounds[p], to = bounds[p + 1], m = kept[p];
        TSpectrumPeak peak;
        double mass = 0, moment = 0;
        for (std::size_t j = from; j <= to; ++j) {
            const bool shared = (j == from && p > 0) || (j == to && p + 1 < kept.size());
            const double w = weight[j] * g[j] * (shared ? 0.5 : 1.0);
            mass += w;
            moment += w * E[j];
        }
        peak.Nt = mass;
        peak.centroid = mass > 0 ? moment / mass : E[m];
        peak.maximum = E[m];
        if (m > from && m < to) {
            // The vertex of the parabola through the maximum and its neighbours.
            const double a = g[m - 1], b = g[m], c = g[m + 1];
            const double curvature = a - 2 * b + c;
            if (curvature < 0)
                peak.maximum = E[m] + 0.5 * (a - c) / curvature * (E[m + 1] - E[m]);
        }
        peak.width = HalfMaximumWidth(E, g, from, to, m);
        peaks.push_back(peak);
    }
    return peaks;
}

}  // namespace spectra::detail
