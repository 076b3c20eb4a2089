// The global model of a series as a least-squares problem: its parameters'
// layout, the weighted residuals of every curve with their exact Jacobian,
// and the curves and peaks at a result. Private to the series library.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <vector>

#include "fitting/FitModel.h"
#include "fitting/LeastSquares.h"
#include "kinetics/Background.h"
#include "kinetics/ThermalHistory.h"
#include "kinetics/Trap.h"
#include "series/GlobalFit.h"

namespace series::detail {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

enum class TSlotKind { E, LogNu, b, Sigma, Population, A, B, C, Lag };

// One free parameter: of component `component` (or the background of
// `curve`), shared by every curve (curve kNone) or of one curve.
struct TSlot {
    TSlotKind kind = TSlotKind::E;
    std::size_t component = kNone;
    std::size_t curve = kNone;
};

// One curve as the model sees it: its points and weights (r = w·(ŷ − y)),
// where its recorded heating starts, and the history each component's
// population goes through (with or without the dose, by the component's
// population mode).
struct TModelCurve {
    std::vector<double> T, y, w;
    double T0 = 0;
    double betaKPerMin = 0;
    std::vector<kinetics::TThermalHistory> histories;  // per component
};

struct TModelComponent {
    fitting::TComponentModel model = fitting::TComponentModel::FirstOrder;
    kinetics::TKinetics kinetics = kinetics::TKinetics::FirstOrder;
    // The values of the parameters that are not free (b of first and second
    // order, σ of all but the Gaussian).
    double fixedB = 1;
    double fixedSigma = 0;
};

// How the peak of one component on one curve moves with the parameters:
// what the Jacobian and the results' errors need.
struct TPeakTerms {
    double fraction = 0;  // u: 0 when the history emptied the traps
    double lnFraction = 0;
    double P = 0;          // the population
    kinetics::TPeak peak;  // of the trap at Nt = 1 (per cm² of area S): Im in A per unit population
    // ∂Im and ∂Tm of that peak with the logarithm of the effective ν, with
    // E, b and σ at fixed effective ν.
    double imNu = 0, tmNu = 0, imE = 0, tmE = 0, imB = 0, tmB = 0, imSigma = 0, tmSigma = 0;
    kinetics::THistoryPopulation population;
    double b = 1;
    bool general = false;
};

class TSeriesModel final : public fitting::TLeastSquaresProblem {
public:
    TSeriesModel(std::vector<TModelCurve> curves, std::vector<TModelComponent> components,
                 kinetics::TBackgroundKind background, double areaM2, std::vector<TSlot> slots);

    std::size_t ResidualCount() const override { return residuals_; }
    std::size_t ParameterCount() const override { return slots_.size(); }
    bool Evaluate(const double* x, double* residuals, double* const* columns) const override;

    const std::vector<TSlot>& Slots() const { return slots_; }
    const std::vector<TModelCurve>& Curves() const { return curves_; }
    const std::vector<TModelComponent>& Components() const { return components_; }
    std::size_t Offset(std::size_t curve) const { return offsets_[curve]; }

    // The slot of a parameter of component j on curve c (kNone: fixed).
    std::size_t IndexOf(std::size_t c, std::size_t j, TSlotKind kind) const;
    std::size_t BackgroundIndexOf(std::size_t c, TSlotKind kind) const;
    std::size_t LagIndex() const { return lag_; }
    double Value(const double* x, std::size_t c, std::size_t j, TSlotKind kind) const;
    double Lag(const double* x) const { return lag_ == kNone ? 0.0 : x[lag_]; }
    kinetics::TBackground BackgroundOf(const double* x, std::size_t c) const;

    // Throws what the kinetics throw.
    TPeakTerms PeakTermsOf(const double* x, std::size_t c, std::size_t j) const;

    // Each component's curve on curve c and the background's (empty without one).
    struct TCurves {
        std::vector<double> total, background;
        std::vector<std::vector<double>> components;
    };
    TCurves CurvesOf(const double* x, std::size_t c) const;

private:
    bool EvaluateCurve(const double* x, std::size_t c, double* yhat, double* const* columns) const;
    void AddLagColumn(const double* x, std::size_t c, std::size_t j, double* column) const;

    std::vector<TModelCurve> curves_;
    std::vector<TModelComponent> components_;
    kinetics::TBackgroundKind background_;
    double area_;
    std::vector<TSlot> slots_;
    std::vector<std::size_t> offsets_;
    std::size_t residuals_ = 0;
    // index_[c][j][kind] for E, LogNu, b, Sigma, Population; background_[c][A, B, C].
    std::vector<std::vector<std::array<std::size_t, 5>>> index_;
    std::vector<std::array<std::size_t, 3>> backgroundIndex_;
    std::size_t lag_ = kNone;
};

}  // namespace series::detail
