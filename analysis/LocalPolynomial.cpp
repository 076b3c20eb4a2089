#include "LocalPolynomial.h"

#include <cmath>

#include <Eigen/Cholesky>
#include <Eigen/QR>

namespace analysis_detail {

namespace {
using TDesign = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor,
                              static_cast<int>(kMaxPolynomialPoints), kMaxPolynomialDegree + 1>;
using TColumn = Eigen::Matrix<double, Eigen::Dynamic, 1, Eigen::ColMajor,
                              static_cast<int>(kMaxPolynomialPoints), 1>;
}  // namespace

bool TLocalPolynomial::Fit(const double* x, const double* y, std::size_t n, int degree, double x0)
{
    if (degree < 0 || degree > kMaxPolynomialDegree || n < static_cast<std::size_t>(degree) + 1 ||
        n > kMaxPolynomialPoints)
        return false;
    x0_ = x0;
    degree_ = degree;
    scale_ = 0;
    std::size_t nearest = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double d = std::fabs(x[j] - x0);
        scale_ = std::fmax(scale_, d);
        if (d < std::fabs(x[nearest] - x0))
            nearest = j;
    }
    if (!(scale_ > 0))
        scale_ = 1;
    offset_ = y[nearest];

    const Eigen::Index rows = static_cast<Eigen::Index>(n);
    TDesign V(rows, degree + 1);
    TColumn b(rows);
    for (Eigen::Index j = 0; j < rows; ++j) {
        const double u = (x[j] - x0) / scale_;
        double power = 1;
        for (int k = 0; k <= degree; ++k, power *= u)
            V(j, k) = power;
        b(j) = y[j] - offset_;
    }
    Eigen::ColPivHouseholderQR<TDesign> qr(V);
    qr.setThreshold(1e-12);
    if (qr.rank() < degree + 1)
        return false;
    const Eigen::Matrix<double, Eigen::Dynamic, 1, Eigen::ColMajor, kMaxPolynomialDegree + 1, 1> c =
        qr.solve(b);
    c_.fill(0);
    for (int k = 0; k <= degree; ++k) {
        if (!std::isfinite(c(k)))
            return false;
        c_[static_cast<std::size_t>(k)] = c(k);
    }
    return true;
}

double NoiseGain(const double* x, std::size_t n, int degree, double x0, int order)
{
    if (degree < order || n < static_cast<std::size_t>(degree) + 1 || n > kMaxPolynomialPoints)
        return 0;
    double scale = 0;
    for (std::size_t j = 0; j < n; ++j)
        scale = std::fmax(scale, std::fabs(x[j] - x0));
    if (!(scale > 0))
        return 0;
    const Eigen::Index rows = static_cast<Eigen::Index>(n);
    TDesign V(rows, degree + 1);
    for (Eigen::Index j = 0; j < rows; ++j) {
        const double u = (x[j] - x0) / scale;
        double power = 1;
        for (int k = 0; k <= degree; ++k, power *= u)
            V(j, k) = power;
    }
    // The coefficients' covariance is σ²·(VᵀV)⁻¹.
    using TNormal = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, kMaxPolynomialDegree + 1,
                                  kMaxPolynomialDegree + 1>;
    using TVector = Eigen::Matrix<double, Eigen::Dynamic, 1, Eigen::ColMajor, kMaxPolynomialDegree + 1, 1>;
    const TNormal normal = V.transpose() * V;
    TVector unit = TVector::Zero(degree + 1);
    unit(order) = 1;
    const TVector column = normal.ldlt().solve(unit);
    double factorial = 1;
    for (int k = 2; k <= order; ++k)
        factorial *= k;
    const double variance = column(order);
    if (!(variance > 0) || !std::isfinite(variance))
        return 0;
    return factorial * std::sqrt(variance) / std::pow(scale, order);
}

double TLocalPolynomial::Value(double x) const
{
    const double u = (x - x0_) / scale_;
    double sum = 0;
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

}  // namespace analysis_detail
