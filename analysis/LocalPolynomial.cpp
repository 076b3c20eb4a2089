/*
 * Fits local polynomials in two ways. TLocalPolynomial::Fit solves a scaled Vandermonde system by
 * Householder QR and keeps the coefficients, which Value, Slope and Curvature then evaluate by
 * Horner's rule in the same scaled variable. FitAtCentre never forms coefficients: it builds
 * polynomials orthogonal over the points and sums only their value, slope and curvature at x0,
 * along with the noise gains. NoiseGain reuses FitAtCentre with all-zero y, since the gains depend
 * on x alone. Both fits shift y by the sample nearest x0 and scale x by the farthest distance from
 * x0.
 */
#include "LocalPolynomial.h"

#include <algorithm>
#include <cmath>

#include <Eigen/QR>

namespace analysis::detail {

namespace {
using TDesign = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor,
                              static_cast<int>(kMaxPolynomialPoints), kMaxPolynomialDegree + 1>;
using TColumn = Eigen::Matrix<double, Eigen::Dynamic, 1, Eigen::ColMajor, static_cast<int>(kMaxPolynomialPoints), 1>;
}  // namespace

bool TLocalPolynomial::Fit(const double* x, const double* y, std::size_t n, int degree, double x0)
{
    // The upper bound on n is needed because the Eigen types reserve at most kMaxPolynomialPoints
    // rows.
    if (degree < 0 || degree > kMaxPolynomialDegree || n < static_cast<std::size_t>(degree) + 1 ||
        n > kMaxPolynomialPoints)
        return false;
    x0_ = x0;
    degree_ = degree;
    scale_ = 0;
    // Ties keep the earlier index, because the comparison below is strict.
    std::size_t nearest = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double d = std::fabs(x[j] - x0);
        scale_ = std::fmax(scale_, d);
        if (d < std::fabs(x[nearest] - x0))
            nearest = j;
    }
    // Identical x (or NaN) would leave scale_ at 0. With 1 instead, every u is 0, so the u^k
    // columns vanish and the rank test below rejects any degree above 0.
    if (!(scale_ > 0))
        scale_ = 1;
    offset_ = y[nearest];

    const Eigen::Index rows = static_cast<Eigen::Index>(n);
    TDesign V(rows, degree + 1);
    TColumn b(rows);
    for (Eigen::Index j = 0; j < rows; ++j) {
        // For example, x = {10, 12, 14} with x0 = 12 gives scale 2 and u = −1, 0, 1.
        const double u = (x[j] - x0) / scale_;
        double power = 1;
        for (int k = 0; k <= degree; ++k, power *= u)
            V(j, k) = power;
        b(j) = y[j] - offset_;
    }
    // Householder QR: the columns 1, u, u², … on u ∈ [−1, 1] are far from
    // dependent unless the points are, which a small diagonal of R shows.
    Eigen::HouseholderQR<TDesign> qr(V);
    // The compact QR holds R in its upper triangle; only the leading square matters.
    const auto R = qr.matrixQR().topLeftCorner(degree + 1, degree + 1);
    const double largest = R.diagonal().cwiseAbs().maxCoeff();
    // The test is relative to R's largest diagonal entry, and the negation also rejects NaN. When
    // this returns false, x0_, scale_, degree_ and offset_ already describe the new points, so the
    // previous fit is not kept.
    if (!(R.diagonal().cwiseAbs().minCoeff() > 1e-12 * largest))
        return false;
    // Least squares when n > degree + 1, exact interpolation when n = degree + 1.
    const Eigen::Matrix<double, Eigen::Dynamic, 1, Eigen::ColMajor, kMaxPolynomialDegree + 1, 1> c = qr.solve(b);
    // Clears coefficients above the new degree that a previous fit may have left.
    c_.fill(0);
    for (int k = 0; k <= degree; ++k) {
        if (!std::isfinite(c(k)))
            return false;
        c_[static_cast<std::size_t>(k)] = c(k);
    }
    return true;
}

TCentreFit FitAtCentre(const double* x, const double* y, std::size_t n, int degree, double x0)
{
    TCentreFit fit;
    // Points beyond kMaxPolynomialPoints are ignored, since the buffers below have that capacity.
    n = std::min(n, kMaxPolynomialPoints);
    if (n == 0)
        return fit;
    double scale = 0;
    std::size_t nearest = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double d = std::fabs(x[j] - x0);
        scale = std::fmax(scale, d);
        if (d < std::fabs(x[nearest] - x0))
            nearest = j;
    }
    if (!(scale > 0))
        scale = 1;
    const double offset = y[nearest], inverse = 1 / scale;
    std::array<double, kMaxPolynomialPoints> u, dy, a, b;
    double* previous = a.data();
    double* current = b.data();
    for (std::size_t j = 0; j < n; ++j) {
        u[j] = (x[j] - x0) * inverse;
        dy[j] = y[j] - offset;
        // Starts the recurrence with p_{−1} = 0 and p_0 = 1 at every point.
        previous[j] = 0;
        current[j] = 1;
    }
    // p_k and its first two derivatives at u = 0, and p_{k−1}'s.
    double p0 = 1, d0 = 0, c0 = 0, pPrev = 0, dPrev = 0, cPrev = 0;
    double normPrev = 1;
    // A polynomial of degree n − 1 already passes through all n points, so a higher degree adds
    // nothing.
    degree = std::min(degree, static_cast<int>(n) - 1);
    for (int k = 0; k <= degree; ++k) {
        double norm = 0, projection = 0, moment = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const double squared = current[j] * current[j];
            norm += squared;
            projection += current[j] * dy[j];
            moment += u[j] * squared;
        }
        // A polynomial the points cannot tell from the lower ones: stop.
        if (!(norm > 1e-24 * static_cast<double>(n)))
            break;
        // Because the p_k are orthogonal over the points, each coefficient is ⟨p_k, dy⟩/⟨p_k,
        // p_k⟩, independent of the others.
        const double coefficient = projection / norm;
        fit.value += coefficient * p0;
        fit.slope += coefficient * d0;
        fit.curvature += coefficient * c0;
        // y_j's weight in the value is Σ_k p_k(0)·p_k(u_j)/norm_k. By orthogonality its sum of
        // squares over j is Σ_k p_k(0)²/norm_k.
        fit.gain[0] += p0 * p0 / norm;
        fit.gain[1] += d0 * d0 / norm;
        fit.gain[2] += c0 * c0 / norm;
        // At k = 0, beta is 0, so the initial normPrev of 1 never matters.
        const double alpha = moment / norm, beta = k == 0 ? 0 : norm / normPrev;
        // p_{k+1} = (u − α)·p_k − β·p_{k−1}, written over p_{k−1}.
        for (std::size_t j = 0; j < n; ++j)
            previous[j] = (u[j] - alpha) * current[j] - beta * previous[j];
        std::swap(previous, current);
        // Differentiating the recurrence once and twice at u = 0 gives p' = p_k − α·p_k' −
        // β·p'_{k−1} and p'' = 2p_k' − α·p_k'' − β·p''_{k−1}.
        const double pNext = -alpha * p0 - beta * pPrev;
        const double dNext = p0 - alpha * d0 - beta * dPrev;
        const double cNext = 2 * d0 - alpha * c0 - beta * cPrev;
        pPrev = p0;
        dPrev = d0;
        cPrev = c0;
        p0 = pNext;
        d0 = dNext;
        c0 = cNext;
        normPrev = norm;
    }
    // The offset is a constant, so it returns only to the value.
    fit.value += offset;
    // Chain rule: d/dx = (1/scale)·d/du, applied once for the slope and twice for the curvature.
    fit.slope /= scale;
    fit.curvature /= scale * scale;
    fit.gain[0] = std::sqrt(fit.gain[0]);
    fit.gain[1] = std::sqrt(fit.gain[1]) / scale;
    fit.gain[2] = std::sqrt(fit.gain[2]) / (scale * scale);
    return fit;
}

double NoiseGain(const double* x, std::size_t n, int degree, double x0, int order)
{
    std::array<double, kMaxPolynomialPoints> zeros{};
    // An out-of-range order is clamped to 0–2.
    return FitAtCentre(x, zeros.data(), n, degree, x0).gain[std::clamp(order, 0, 2)];
}

double TLocalPolynomial::Value(double x) const
{
    const double u = (x - x0_) / scale_;
    double sum = 0;
    // Horner's rule: with c = {1, 2, 3} and u = 0.5, the sum goes 3 → 3.5 → 2.75, which equals 1 +
    // 2·0.5 + 3·0.25.
    for (int k = degree_; k >= 0; --k)
        sum = sum * u + c_[static_cast<std::size_t>(k)];
    return sum + offset_;
}

double TLocalPolynomial::Slope(double x) const
{
    const double u = (x - x0_) / scale_;
    double sum = 0;
    for (int k = degree_; k >= 1; --k)
        sum = sum * u + k * c_[static_cast<std::size_t>(k)];
    // The chain rule again, as in FitAtCentre.
    return sum / scale_;
}

double TLocalPolynomial::Curvature(double x) const
{
    const double u = (x - x0_) / scale_;
    double sum = 0;
    for (int k = degree_; k >= 2; --k)
        sum = sum * u + k * (k - 1) * c_[static_cast<std::size_t>(k)];
    return sum / (scale_ * scale_);
}

}  // namespace analysis::detail
