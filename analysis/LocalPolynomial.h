// A polynomial fitted by least squares to a few neighbouring points (through
// them when there are degree + 1): the one tool behind the smoothing, the
// derivatives and every interpolation of the analysis.
#pragma once

#include <array>
#include <cstddef>

namespace analysis::detail {

constexpr int kMaxPolynomialDegree = 6;
constexpr std::size_t kMaxPolynomialPoints = 101;

class TLocalPolynomial {
public:
    // Fits y(x) near x0 through n points (n ≥ degree + 1, n ≤
    // kMaxPolynomialPoints, distinct x). The fit runs in u = (x − x0)/scale
    // with scale the farthest point's distance, on y minus the value of the
    // point nearest x0, so a steep or offset curve loses no digits. Returns
    // false when the points do not determine the polynomial.
    bool Fit(const double* x, const double* y, std::size_t n, int degree, double x0);

    double Value(double x) const;
    double Slope(double x) const;
    double Curvature(double x) const;

private:
    double x0_ = 0, scale_ = 1, offset_ = 0;
    int degree_ = 0;
    std::array<double, kMaxPolynomialDegree + 1> c_{};
};

// The value, slope and curvature at x0 of the least-squares polynomial of
// the given degree (lowered where the points cannot carry it) through n
// points, by the polynomials orthogonal over those points (Forsythe's
// three-term recurrence): O(n·degree), and as stable as a QR. gain[k] is how
// much of independent noise in y reaches the k-th of the three.
struct TCentreFit {
    double value = 0, slope = 0, curvature = 0;
    double gain[3] = {0, 0, 0};
};
TCentreFit FitAtCentre(const double* x, const double* y, std::size_t n, int degree, double x0);

// How much of independent noise in y reaches the order-th derivative at x0
// of such a fit (the root sum of squares of the weights that give it): the
// noise of the fitted value, slope or curvature is σ times this.
double NoiseGain(const double* x, std::size_t n, int degree, double x0, int order);

// The first index of the n-point window centred on i as far as the ends of
// a size-point curve allow (n ≤ size).
inline std::size_t WindowStart(std::size_t i, std::size_t n, std::size_t size)
{
    const std::size_t half = n / 2;
    if (i < half)
        return 0;
    if (i + (n - half) > size)
        return size - n;
    return i - half;
}

}  // namespace analysis::detail
