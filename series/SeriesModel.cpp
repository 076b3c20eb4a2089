/*
 * TSeriesModel fits several glow curves at once. It maps a flat parameter vector x through slots
 * onto per-curve, per-component trap parameters, a shared lag τ and per-curve background
 * coefficients. The constructor builds slot lookup tables and stacks every curve's points into one
 * residual vector through per-curve offsets. Evaluate zeroes the Jacobian columns, has
 * EvaluateCurve add each component's peak and the background into them, then subtracts the
 * measured values and scales rows by the weights. Any kinetics error makes it return false.
 * CurvesOf gives the same model split into components and background for one curve. τ moves every
 * temperature back by τ·β.
 */
#include "SeriesModel.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/Units.h"
#include "kinetics/PeakCurve.h"

namespace series::detail {

namespace {

// ln 10: ν is fitted as log10 ν, so d/d(log10 ν) = ln 10 · d/d(ln ν).
constexpr double kLn10 = 2.302585092994046;
// The step of the central difference in temperature that gives the lag's
// column (K): a glow peak changes over kelvins, rounding matters below
// 1e-6 K.
constexpr double kLagStepK = 1e-3;

std::size_t KindIndex(TSlotKind kind)
{
    return static_cast<std::size_t>(kind);
}

}  // namespace

// Slots fix each free parameter's position in x; any kind that has no slot stays fixed.
TSeriesModel::TSeriesModel(std::vector<TModelCurve> curves, std::vector<TModelComponent> components,
                           kinetics::TBackgroundKind background, double areaM2, std::vector<TSlot> slots)
    : curves_(std::move(curves))
    , components_(std::move(components))
    , background_(background)
    , area_(areaM2)
    , slots_(std::move(slots))
{
    // Five entries per component, indexed by KindIndex, so the per-component kinds must map below
    // 5; kNone marks a fixed value.
    std::array<std::size_t, 5> none;
    none.fill(kNone);
    index_.assign(curves_.size(), std::vector<std::array<std::size_t, 5>>(components_.size(), none));
    // One entry per coefficient A, B and C, found by offset from A, so these three kinds must
    // follow one another in TSlotKind.
    backgroundIndex_.assign(curves_.size(), {kNone, kNone, kNone});
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        const TSlot& slot = slots_[k];
        // The lag is one global slot and background slots belong to one curve. Other slots apply
        // to every curve when slot.curve is kNone, else to that curve alone; a later slot of the
        // same kind overwrites an earlier one.
        switch (slot.kind) {
        case TSlotKind::Lag:
            lag_ = k;
            break;
        case TSlotKind::A:
        case TSlotKind::B:
        case TSlotKind::C:
            backgroundIndex_[slot.curve][KindIndex(slot.kind) - KindIndex(TSlotKind::A)] = k;
            break;
        default:
            for (std::size_t c = 0; c < curves_.size(); ++c) {
                if (slot.curve == kNone || slot.curve == c)
                    index_[c][slot.component][KindIndex(slot.kind)] = k;
            }
        }
    }
    // Curves of 100 and 80 points give offsets 0 and 100 and residuals_ = 180.
    for (const TModelCurve& curve : curves_) {
        offsets_.push_back(residuals_);
        residuals_ += curve.T.size();
    }
}

std::size_t TSeriesModel::IndexOf(std::size_t c, std::size_t j, TSlotKind kind) const
{
    return index_[c][j][KindIndex(kind)];
}

std::size_t TSeriesModel::BackgroundIndexOf(std::size_t c, TSlotKind kind) const
{
    return backgroundIndex_[c][KindIndex(kind) - KindIndex(TSlotKind::A)];
}

// Reads the free value from x. Without a slot, b takes fixedB and every other kind takes
// fixedSigma.
double TSeriesModel::Value(const double* x, std::size_t c, std::size_t j, TSlotKind kind) const
{
    const std::size_t k = IndexOf(c, j, kind);
    if (k != kNone)
        return x[k];
    return kind == TSlotKind::b ? components_[j].fixedB : components_[j].fixedSigma;
}

// A coefficient with no slot keeps TBackground's default value.
kinetics::TBackground TSeriesModel::BackgroundOf(const double* x, std::size_t c) const
{
    kinetics::TBackground background;
    background.Kind = background_;
    double* const targets[] = {&background.A, &background.B, &background.C};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t k = backgroundIndex_[c][i];
        if (k != kNone)
            *targets[i] = x[k];
    }
    return background;
}

// Builds one component's trap for curve c and the population left by that curve's history. It also
// works out how peak height Im and peak temperature Tm move with ln ν, E, b and σ, so
// EvaluateCurve can use the chain rule.
TPeakTerms TSeriesModel::PeakTermsOf(const double* x, std::size_t c, std::size_t j) const
{
    const TModelCurve& curve = curves_[c];
    const TModelComponent& component = components_[j];
    TPeakTerms terms;
    kinetics::TTrap trap;
    trap.Kinetics = component.kinetics;
    trap.E = Value(x, c, j, TSlotKind::E);
    // The LogNu slot holds log10 ν.
    trap.Nu = std::pow(10.0, Value(x, c, j, TSlotKind::LogNu));
    trap.b = Value(x, c, j, TSlotKind::b);
    trap.Sigma = Value(x, c, j, TSlotKind::Sigma);
    // Nt = 1 gives a curve per unit population; the amplitude comes from P times the remaining
    // fraction.
    trap.Nt = 1;
    terms.P = Value(x, c, j, TSlotKind::Population);
    terms.b = trap.b;
    terms.general = component.kinetics == kinetics::TKinetics::GeneralOrder;
    const double lag = Lag(x);
    // The lag moves the heating start back by τ·β: τ = 2 s at 60 K/min (1 K/s) starts it 2 K
    // earlier.
    const double T0 = curve.T0 - lag * core::KPerSFromKPerMin(curve.betaKPerMin);
    terms.population = kinetics::PopulationAfterHistory(trap, curve.histories[j], curve.T0);
    terms.fraction = terms.population.fraction;
    terms.lnFraction = terms.population.lnFraction;
    // A component emptied by its history gets no peak; callers test fraction and skip it.
    if (!(terms.fraction > 0))
        return terms;
    // The population u is a factor outside the curve; general order's
    // effective ν goes with it.
    if (terms.general)
        trap.Nu *= std::exp((trap.b - 1) * terms.lnFraction);
    const kinetics::THeating heating{T0, curve.betaKPerMin, area_};
    terms.peak = kinetics::PeakOf(trap, heating);
    const kinetics::TPeakCurve peakCurve(terms.peak, T0);
    const kinetics::TLogGradient gNu = peakCurve.FrequencyFactorLogGradient();
    const kinetics::TLogGradient gNt = peakCurve.TrapDensityLogGradient();
    // ln ν = Gν(Im, Tm, E, b, σ) and ln Nt = G_N(...) fix Im and Tm: solve
    // for their changes, ln Nt held.
    const double det = gNu.dIm * gNt.dTm - gNu.dTm * gNt.dIm;
    // A zero or non-finite determinant throws, and Evaluate turns that into a failed step.
    if (!(std::fabs(det) > 0) || !std::isfinite(det))
        throw core::ETscError("ピークの条件が ν と Nt に対して退化しています");
    auto solve = [&](double nuSide, double ntSide, double& im, double& tm) {
        im = (nuSide * gNt.dTm - gNu.dTm * ntSide) / det;
        tm = (gNu.dIm * ntSide - nuSide * gNt.dIm) / det;
    };
    solve(1, 0, terms.imNu, terms.tmNu);
    solve(-gNu.dE, -gNt.dE, terms.imE, terms.tmE);
    solve(-gNu.db, -gNt.db, terms.imB, terms.tmB);
    solve(-gNu.dSigma, -gNt.dSigma, terms.imSigma, terms.tmSigma);
    return terms;
}

// Writes the unweighted model for curve c into yhat. When columns is set, it adds derivatives into
// rows offset..offset+n−1, so columns must start at zero; shared parameters add up across curves.
bool TSeriesModel::EvaluateCurve(const double* x, std::size_t c, double* yhat, double* const* columns) const
{
    const TModelCurve& curve = curves_[c];
    const std::size_t n = curve.T.size();
    const std::size_t offset = offsets_[c];
    const double betaKPerS = core::KPerSFromKPerMin(curve.betaKPerMin);
    const double lag = Lag(x);
    std::vector<double> T(n);
    for (std::size_t i = 0; i < n; ++i)
        T[i] = curve.T[i] - lag * betaKPerS;
    std::fill(yhat, yhat + n, 0.0);
    std::vector<kinetics::TCurrentGradient> g(n);
    for (std::size_t j = 0; j < components_.size(); ++j) {
        const TPeakTerms t = PeakTermsOf(x, c, j);
        if (!(t.fraction > 0))
            continue;  // emptied: no current, and nothing moves it
        const kinetics::TPeakCurve peakCurve(t.peak, curve.T0 - lag * betaKPerS);
        const double scale = t.P * t.fraction;
        if (columns == nullptr) {
            std::vector<double> I = peakCurve.Currents(T);
            for (std::size_t i = 0; i < n; ++i)
                yhat[i] += scale * I[i];
            continue;
        }
        peakCurve.CurrentsAndGradients(T.data(), n, g.data());
        const kinetics::THistoryPopulation& u = t.population;
        // Zero for non-general kinetics, where ν_eff equals ν and the population terms through ν
        // drop out.
        const double bm1 = t.general ? t.b - 1 : 0.0;
        const std::size_t kE = IndexOf(c, j, TSlotKind::E);
        const std::size_t kNu = IndexOf(c, j, TSlotKind::LogNu);
        const std::size_t kB = IndexOf(c, j, TSlotKind::b);
        const std::size_t kSigma = IndexOf(c, j, TSlotKind::Sigma);
        const std::size_t kP = IndexOf(c, j, TSlotKind::Population);
        for (std::size_t i = 0; i < n; ++i) {
            const double I = g[i].I;
            yhat[i] += scale * I;
            // ∂I/∂ln ν_eff and ∂I/∂E, ∂I/∂b, ∂I/∂σ at fixed ν_eff, per unit population.
            const double dNu = g[i].dIm * t.imNu + g[i].dTm * t.tmNu;
            const double dE = g[i].dE + g[i].dIm * t.imE + g[i].dTm * t.tmE;
            const double dB = g[i].db + g[i].dIm * t.imB + g[i].dTm * t.tmB;
            const double dSigma = g[i].dSigma + g[i].dIm * t.imSigma + g[i].dTm * t.tmSigma;
            const std::size_t row = offset + i;
            // ln ν_eff = ln ν + (b − 1)·ln u, and u scales the current.
            if (kE != kNone)
                columns[kE][row] += scale * (dE + dNu * bm1 * u.dLnE + I * u.dLnE);
            if (kNu != kNone)
                columns[kNu][row] += scale * kLn10 * (dNu * (1 + bm1 * u.dLnLnNu) + I * u.dLnLnNu);
            if (kB != kNone)
                columns[kB][row] += scale * (dB + dNu * (t.lnFraction + bm1 * u.dLnB) + I * u.dLnB);
            if (kSigma != kNone)
                columns[kSigma][row] += scale * dSigma;
            if (kP != kNone)
                columns[kP][row] += t.fraction * I;
        }
        // The lag has no closed-form term, so its column comes from a numerical difference of the
        // whole component.
        if (lag_ != kNone)
            AddLagColumn(x, c, j, columns[lag_] + offset);
    }
    if (background_ != kinetics::TBackgroundKind::None) {
        const kinetics::TBackground background = BackgroundOf(x, c);
        const std::size_t kinds[] = {backgroundIndex_[c][0], backgroundIndex_[c][1], backgroundIndex_[c][2]};
        for (std::size_t i = 0; i < n; ++i) {
            // The background is evaluated at the recorded temperatures, not the lag-shifted ones.
            const kinetics::TBackgroundGradient b = kinetics::BackgroundCurrentAndGradient(background, curve.T[i]);
            yhat[i] += b.I;
            if (columns == nullptr)
                continue;
            const double d[] = {b.dA, b.dB, b.dC};
            for (std::size_t m = 0; m < 3; ++m) {
                if (kinds[m] != kNone)
                    columns[kinds[m]][offset + i] += d[m];
            }
        }
    }
    // Always true: failures leave through exceptions, which Evaluate catches.
    return true;
}

// Adds the component's ∂(P·fraction·I)/∂τ to one column segment by evaluating the whole component
// at τ ± h.
void TSeriesModel::AddLagColumn(const double* x, std::size_t c, std::size_t j, double* column) const
{
    // ∂I/∂τ by a central difference of the whole component, τ moving where
    // the sample's heating starts as well as where each point lies.
    const TModelCurve& curve = curves_[c];
    const std::size_t n = curve.T.size();
    const double betaKPerS = core::KPerSFromKPerMin(curve.betaKPerMin);
    // h is in seconds so that the temperature shift is kLagStepK: at 1 K/s, h = 1e-3 s.
    const double h = kLagStepK / betaKPerS;
    // A copy of x in which only the lag entry is moved.
    std::vector<double> moved(x, x + slots_.size());
    std::vector<double> currents[2];
    for (int side = 0; side < 2; ++side) {
        moved[lag_] = x[lag_] + (side == 0 ? h : -h);
        const TPeakTerms t = PeakTermsOf(moved.data(), c, j);
        currents[side].assign(n, 0.0);
        // A side whose population is emptied adds zero current to the difference.
        if (!(t.fraction > 0))
            continue;
        std::vector<double> T(n);
        for (std::size_t i = 0; i < n; ++i)
            T[i] = curve.T[i] - moved[lag_] * betaKPerS;
        currents[side] = kinetics::TPeakCurve(t.peak, curve.T0 - moved[lag_] * betaKPerS).Currents(T);
        for (double& I : currents[side])
            I *= t.P * t.fraction;
    }
    for (std::size_t i = 0; i < n; ++i)
        column[i] += (currents[0][i] - currents[1][i]) / (2 * h);
}

// Residuals are w·(model − y) and columns are their derivatives, so both are scaled by the same
// weights. false tells the solver that x is not usable.
bool TSeriesModel::Evaluate(const double* x, double* residuals, double* const* columns) const
{
    if (columns != nullptr) {
        // EvaluateCurve only adds into columns, so every one must start from zero.
        for (std::size_t k = 0; k < slots_.size(); ++k)
            std::fill(columns[k], columns[k] + residuals_, 0.0);
    }
    try {
        for (std::size_t c = 0; c < curves_.size(); ++c) {
            const TModelCurve& curve = curves_[c];
            const std::size_t offset = offsets_[c];
            if (!EvaluateCurve(x, c, residuals + offset, columns))
                return false;
            for (std::size_t i = 0; i < curve.T.size(); ++i)
                residuals[offset + i] = curve.w[i] * (residuals[offset + i] - curve.y[i]);
            if (columns == nullptr)
                continue;
            // Every column's rows for this curve are weighted, including those of parameters that
            // do not touch it, which hold zero there.
            for (std::size_t k = 0; k < slots_.size(); ++k) {
                double* column = columns[k] + offset;
                for (std::size_t i = 0; i < curve.T.size(); ++i)
                    column[i] *= curve.w[i];
            }
        }
    } catch (const core::ETscError&) {
        // Values the kinetics refuse: the solver tries a shorter step.
        return false;
    }
    return true;
}

// Gives the same model as EvaluateCurve without gradients, split by component. An emptied
// component gets a row of zeros, and background stays empty when its kind is None.
TSeriesModel::TCurves TSeriesModel::CurvesOf(const double* x, std::size_t c) const
{
    const TModelCurve& curve = curves_[c];
    const std::size_t n = curve.T.size();
    const double betaKPerS = core::KPerSFromKPerMin(curve.betaKPerMin);
    const double lag = Lag(x);
    std::vector<double> T(n);
    for (std::size_t i = 0; i < n; ++i)
        T[i] = curve.T[i] - lag * betaKPerS;
    TCurves curves;
    curves.total.assign(n, 0.0);
    for (std::size_t j = 0; j < components_.size(); ++j) {
        const TPeakTerms t = PeakTermsOf(x, c, j);
        std::vector<double> I(n, 0.0);
        if (t.fraction > 0) {
            I = kinetics::TPeakCurve(t.peak, curve.T0 - lag * betaKPerS).Currents(T);
            for (std::size_t i = 0; i < n; ++i) {
                I[i] *= t.P * t.fraction;
                curves.total[i] += I[i];
            }
        }
        curves.components.push_back(std::move(I));
    }
    if (background_ != kinetics::TBackgroundKind::None) {
        const kinetics::TBackground background = BackgroundOf(x, c);
        curves.background.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            curves.background[i] = kinetics::BackgroundCurrent(background, curve.T[i]);
            curves.total[i] += curves.background[i];
        }
    }
    return curves;
}

}  // namespace series::detail
