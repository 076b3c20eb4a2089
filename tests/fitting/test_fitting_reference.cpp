// Fits of the public GLOCANIN curves from automatic start values, against
// the published results of the intercomparison: the figure of merit the
// curves allow (their values are rounded, so about 0.01 % at best) and the
// energies of the synthetic ones.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FitTestCurves.h"
#include "fitting/Fit.h"
#include "fitting/StartValues.h"

namespace {

using namespace fitting;

struct TReferenceCase {
    const char* file;
    TComponentModel model;
    std::optional<std::size_t> peaks;  // --peaks; none: as many as the curve shows
    std::size_t components;            // the fit must have this many
    double maxFom;                     // %
    std::vector<double> E;             // published, eV, in order of Tm; empty: not judged
    std::vector<double> Tm;            // published, K
};

void PrintTo(const TReferenceCase& c, std::ostream* out)
{
    *out << c.file;
}

class ReferenceCurves : public ::testing::TestWithParam<TReferenceCase> { };

TEST_P(ReferenceCurves, ReachThePublishedFigureOfMerit)
{
    const TReferenceCase& c = GetParam();
    const TFitData data = fittest::PublicCurve(c.file);
    std::vector<TStartPeak> peaks = FindStartPeaks(data, c.peaks);
    TFitOptions options;
    if (c.peaks && peaks.size() < *c.peaks)
        peaks = CompleteStartPeaks(data, peaks, *c.peaks, {c.model}, kinetics::TBackgroundKind::None, options);
    const TFitResult result =
        FitCurve(data, MakeFitModel(data, peaks, {c.model}, kinetics::TBackgroundKind::None), options);

    ASSERT_EQ(result.components.size(), c.components);
    EXPECT_TRUE(result.converged) << result.solverMessage;
    EXPECT_EQ(result.errors, TErrorsStatus::Computed);
    EXPECT_LE(result.fom, c.maxFom);
    std::vector<TComponentResult> components = result.components;
    std::sort(components.begin(), components.end(),
              [](const auto& a, const auto& b) { return a.Tm.value < b.Tm.value; });
    for (std::size_t i = 0; i < c.E.size(); ++i) {
        EXPECT_NEAR(components[i].E.value, c.E[i], 0.001) << "peak " << i + 1;
        EXPECT_NEAR(components[i].Tm.value, c.Tm[i], 0.02) << "peak " << i + 1;
        ASSERT_TRUE(components[i].E.error);
        // The published energies differ from the best fit by less than the
        // rounding of the curve allows; the error says what the data fix.
        EXPECT_LT(*components[i].E.error, 0.001);
    }
    // The synthetic curves' peaks lie well inside every bound (the measured
    // curve's orders may end on 1 or 3).
    if (!c.E.empty()) {
        for (const TComponentResult& component : components)
            EXPECT_TRUE(component.atBound.empty()) << component.atBound.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Glocanin, ReferenceCurves,
    ::testing::Values(
        TReferenceCase{"glocanin-x001.csv", TComponentModel::FirstOrder, std::nullopt, 1, 0.0105, {1.1822}, {490.47}},
        TReferenceCase{"glocanin-x002.csv",
                       TComponentModel::FirstOrder,
                       std::nullopt,
                       4,
                       0.0105,
                       {1.3830, 1.4826, 1.5828, 2.0022},
                       {417.21, 456.55, 484.05, 511.69}},
        // The measured curve: nine general-order peaks, as its origin says
        // (some of them shoulders the peak finder sees only in the
        // curvature); its energies are ill-conditioned, the FOM is not.
        TReferenceCase{"glocanin-x009.csv", TComponentModel::GeneralOrder, 9, 9, 0.85, {}, {}}),
    [](const ::testing::TestParamInfo<TReferenceCase>& p) { return std::string(p.param.file).substr(9, 4); });

}  // namespace
