// The one least-squares line of the analysis against 50-digit references
// (make_linefit_reference.py: raw sums and Cramer's rule, another algorithm
// than the library's centred sums), on exact lines, and what it refuses.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/LineFit.h"

using namespace analysis;

namespace {

using Values = std::vector<double>;

// One reference case. An empty w stands for unweighted points. The five expected values follow the
// library's conventions, which the textbook row lets you check by hand.
struct Reference {
    const char* name;
    Values x, y, w;
    // For the textbook row: x̄ = 1.5, ȳ = 2.5, Sxx = 5, Sxy = 4, so the slope is 0.8 and the
    // intercept is 1.3. The residuals are −0.3, 0.9, −0.9 and 0.3, giving s² = 1.8/2 = 0.9. The
    // slope error is √(0.9/5) ≈ 0.4243 and the covariance is −1.5·0.9/5 = −0.27.
    double intercept, slope, interceptError, slopeError, covariance;
};

// clang-format off
const Reference kReferences[] = {
    {"textbook", {0.0, 1.0, 2.0, 3.0}, {1.0, 3.0, 2.0, 4.0}, {}, 1.3, 0.8, 0.79372539331937718, 0.42426406871192851, -0.27},
    {"weighted", {1.0, 2.0, 3.0, 4.0, 5.0}, {2.1, 3.9, 6.2, 7.8, 10.1}, {1.0, 2.0, 1.0, 4.0, 0.5}, 0.08712871287128729, 1.9475247524752474, 0.21813995663859039, 0.065422747835791198, -0.013343953207201921},
    {"arrhenius", {38.681727071833606, 38.04760039852486, 37.4339294243551, 36.83974006841295, 36.264119129844, 35.70620960476948, 35.16520642893964, 34.640352601642036, 34.13093565161788}, {-32.41807248620032, -31.647203830125303, -30.923270720246386, -30.216946228918815, -29.512001822301407, -28.839466654597135, -28.2052464616035, -27.57460449309281, -26.948531163792893}, {}, 13.993353238316292, -1.199797309698053, 0.065015297895415293, 0.0017884451482950826, -0.00011618142723121024},
    {"offset", {30.0, 30.0001, 30.0002, 30.0003, 30.0004, 30.0005, 30.0006, 30.0007, 30.0008, 30.0009}, {-36.000001, -36.000119999999995, -36.000239, -36.000361, -36.000479999999996, -36.000599, -36.00072099999999, -36.00084, -36.000959, -36.001081}, {}, -0.0054547272667063063, -1.1998181818183825, 0.03061401957784435, 0.0010204520124345218, -3.124013788548932e-5},
    {"long", {-7.0, -6.5, -6.0, -5.5, -5.0, -4.5, -4.0, -3.5, -3.0, -2.5, -2.0, -1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0, 6.5, 7.0, 7.5, 8.0, 8.5, 9.0, 9.5, 10.0, 10.5, 11.0, 11.5, 12.0, 12.5}, {-1.7, -1.4385170095188007, -1.3181606284079261, -1.1462216426051184, -0.7690275249002441, -0.1882387398292339, 0.4404078627827904, 0.9249575909150245, 1.1825053943596764, 1.3019367538792626, 1.476660921434597, 1.8582426542123918, 2.4417010280633997, 3.0692789015961632, 3.5498303756503016, 3.8034761989929677, 3.922054793135873, 4.099620765875712, 4.48558825289133, 5.071657278663065, 5.698095012473224, 6.17461839017305, 6.424396543544331, 6.54219486962516, 6.722658467525764, 7.1130086079719455, 7.701628610702745, 8.326855116495505, 8.799321694417339, 9.045267581443463, 9.16235835737985, 9.345774581179935, 9.740503035153944, 10.331613618651483, 10.955558150579195, 11.423940372267138, 11.666090480060397, 11.782546623813666, 11.968969639464198, 12.368070829194828}, {1.0, 2.0, 3.0, 4.0, 1.0, 2.0, 3.0, 4.0, 1.0, 2.0, 3.0, 4.0, 1.0, 2.0, 3.0, 4.0, 1.0, 2.0, 3.0, 4.0, 1.0, 2.0, 3.0, 4.0, 1.0, 2.0, 3.0, 4.0, 1.0, 2.0, 3.0, 4.0, 1.0, 2.0, 3.0, 4.0, 1.0, 2.0, 3.0, 4.0}, 3.2477000080907761, 0.74711226071050999, 0.039600637123620907, 0.0060924057113262934, -0.00011135222205420372},
};
// clang-format on

void ExpectRelative(double actual, double expected, double tolerance, const char* what)
{
    // The tolerance scales with the expected value. For example, 1e-13 on a slope of 0.8 allows
    // 8e-14 absolute.
    EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

TEST(FitLine, AgreesWithTheFiftyDigitReferences)
{
    for (const Reference& r : kReferences) {
        // SCOPED_TRACE tags every failure inside this iteration with the case name.
        SCOPED_TRACE(r.name);
        const auto fit = FitLine(r.x, r.y, r.w);
        // A failed ASSERT returns from the whole test, so the remaining references are skipped. It
        // also keeps the dereferences below from reaching an empty result.
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->points, r.x.size());
        // The offset case leans on x = 30 ± 0.0005: its slope is still good
        // to a few parts in 1e10 from long-double centred sums.
        const double digits = std::string(r.name) == "offset" ? 1e-9 : 1e-13;
        ExpectRelative(fit->slope, r.slope, digits, "slope");
        // The offset intercept is extrapolated from x ≈ 30 back to 0. A slope error of about
        // 1.2e-9 therefore grows to about 3.6e-8, which is roughly 7e-6 of the intercept −0.0055
        // and so within 1e-5.
        ExpectRelative(fit->intercept, r.intercept, std::string(r.name) == "offset" ? 1e-5 : 1e-12, "intercept");
        // Every reference has more than two points, so all three optionals must be filled. With
        // only two points they stay empty; see ExactLines.
        ASSERT_TRUE(fit->slopeError && fit->interceptError && fit->covariance);
        ExpectRelative(*fit->slopeError, r.slopeError, 1e-9, "slope error");
        ExpectRelative(*fit->interceptError, r.interceptError, 1e-9, "intercept error");
        ExpectRelative(*fit->covariance, r.covariance, 1e-9, "covariance");
    }
}

// Points on a line give it back, with standard errors of nothing, however
// far the abscissae sit from zero compared with their spread.
TEST(FitLine, ExactLines)
{
    // a is the intercept, b the slope, x0 the first abscissa and dx the spacing of n points.
    struct Case {
        double a, b, x0, dx;
        std::size_t n;
    } cases[] = {{2, 3, 0, 1, 2},         {-1, 0.5, -4, 0.25, 7}, {14, -1.2, 30, 1e-3, 3},
                 {0, 1e6, 1e-6, 1e-9, 5}, {5, 0, 1, 1, 4},        {-30, 1.2, 38, 0.1, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.b) + " at " + std::to_string(c.x0));
        Values x, y;
        for (std::size_t i = 0; i < c.n; ++i) {
            x.push_back(c.x0 + c.dx * static_cast<double>(i));
            y.push_back(c.a + c.b * x.back());
        }
        const auto fit = FitLine(x, y);
        ASSERT_TRUE(fit);
        // This is the size of y at the last point, and both tolerances scale with it. For the
        // first case, x = 0 and 1 and y = 2 and 5, so yScale = 5 and the slope tolerance is
        // 1e-9·5/2 = 2.5e-9.
        const double yScale = std::fabs(c.a) + std::fabs(c.b * x.back());
        // Dividing by dx·n, about the span of x, turns an error in y into an error in slope.
        EXPECT_NEAR(fit->slope, c.b, 1e-9 * yScale / (c.dx * static_cast<double>(c.n)));
        // The line is checked at the last point rather than at the intercept. In a case such as x0
        // = 38, a tiny slope error is multiplied by 38 at x = 0.
        EXPECT_NEAR(fit->intercept + fit->slope * x.back(), y.back(), 1e-14 * yScale);
        // Two points leave no residual degrees of freedom, so the fit reports no errors and no
        // covariance.
        if (c.n == 2) {
            EXPECT_FALSE(fit->slopeError || fit->interceptError || fit->covariance);
        } else {
            ASSERT_TRUE(fit->slopeError);
            // Rounding leaves the slope error small but not exactly zero, so only an upper bound
            // is checked.
            EXPECT_LT(*fit->slopeError, 1e-9 * yScale / (c.dx * static_cast<double>(c.n)));
        }
    }
}

// The weights are relative: scaling them all changes nothing, and a weight
// of 2 is the point counted twice (for the line; the errors count the
// points, not the weights).
TEST(FitLine, WeightsAreRelative)
{
    // This is the "weighted" row. Its weights 1, 2, 1, 4 and 0.5 are all multiples of one half.
    const Reference& r = kReferences[1];
    Values scaled = r.w;
    for (double& w : scaled)
        w *= 1e3;
    const auto a = FitLine(r.x, r.y, r.w), b = FitLine(r.x, r.y, scaled);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(b->slope, a->slope, 1e-14);
    EXPECT_NEAR(*b->slopeError, *a->slopeError, 1e-14);
    EXPECT_NEAR(*b->covariance, *a->covariance, 1e-14);

    Values x, y;
    for (std::size_t i = 0; i < r.x.size(); ++i)
        for (int k = 0; k < static_cast<int>(r.w[i] * 2); ++k) {  // weights are halves
            x.push_back(r.x[i]);
            y.push_back(r.y[i]);
        }
    const auto repeated = FitLine(x, y);
    ASSERT_TRUE(repeated);
    // Only the line is compared, because the standard errors of 17 repeated points differ from
    // those of 5 weighted ones.
    EXPECT_NEAR(repeated->slope, a->slope, 1e-13);
    EXPECT_NEAR(repeated->intercept, a->intercept, 1e-13);

    // A weight of 0 leaves the point out.
    Values w(r.x.size(), 1.0);
    Values y2 = r.y;
    // Point x = 3 gets zero weight and an outlying y of 1e6. Any influence it kept would move the
    // slope far beyond 1e-13.
    w[2] = 0;
    y2[2] = 1e6;
    const auto without = FitLine(r.x, y2, w);
    // These are the same points with x = 3 removed. They match the weighted fit because every
    // remaining weight in w is 1.
    const auto dropped = FitLine({1, 2, 4, 5}, {2.1, 3.9, 7.8, 10.1});
    ASSERT_TRUE(without && dropped);
    EXPECT_NEAR(without->slope, dropped->slope, 1e-13);
}

// Each case is one input from which no line follows, whether because the lengths mismatch or
// because the points are too few. The other cases lack weighted spread in x or hold a non-finite
// or negative value.
TEST(FitLine, RefusesWhatDeterminesNoLine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Values x, y, w;
    } cases[] = {
        {"no points", {}, {}, {}},
        {"one point", {1}, {2}, {}},
        {"x and y of different lengths", {1, 2, 3}, {1, 2}, {}},
        {"weights of another length", {1, 2, 3}, {1, 2, 3}, {1, 1}},
        {"one abscissa", {2, 2, 2}, {1, 2, 3}, {}},
        {"a negative weight", {1, 2, 3}, {1, 2, 3}, {1, -1, 1}},
        {"a weight that is not a number", {1, 2, 3}, {1, 2, 3}, {1, nan, 1}},
        {"an infinite weight", {1, 2, 3}, {1, 2, 3}, {1, inf, 1}},
        {"no weight at all", {1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
        {"weight on one abscissa only", {1, 2, 3}, {1, 2, 3}, {0, 1, 0}},
        {"an infinite y", {1, 2, 3}, {1, inf, 3}, {}},
    };
    // An empty result, not an exception, is expected for every case. EXPECT lets all cases run,
    // and each failure is labelled with its description.
    for (const Case& c : cases)
        EXPECT_FALSE(FitLine(c.x, c.y, c.w)) << c.what;
}

TEST(LinePoints, TheLineSpansThePointsFitted)
{
    // The abscissae are unsorted, with 3 first and 1.5 last, so a span of 1 to 4 can only come
    // from their minimum and maximum.
    const Values x = {3, 1, 4, 1.5}, y = {7, 3, 9, 4};
    const auto fit = FitLine(x, y);
    const TLinePoints points = LinePoints(x, y, fit);
    // The points come back unchanged and in the order given.
    EXPECT_EQ(points.x, x);
    EXPECT_EQ(points.y, y);
    ASSERT_TRUE(points.line);
    EXPECT_EQ(points.line->xFrom, 1);
    EXPECT_EQ(points.line->xTo, 4);
    // YAt evaluates the fitted line, here at x = 2.
    EXPECT_DOUBLE_EQ(points.line->YAt(2), fit->intercept + 2 * fit->slope);
    // Without a fit there is no line to draw. Without points there is no span, so a fit alone
    // gives no line either.
    EXPECT_FALSE(LinePoints(x, y, std::nullopt).line);
    EXPECT_FALSE(LinePoints({}, {}, fit).line);
}

TEST(InverseKT, ThereAndBack)
{
    for (double T : {4.2, 77.0, 300.0, 1234.5}) {
        // The round trip is checked to 1e-13 of T, for example 3e-11 K at 300 K.
        EXPECT_NEAR(TemperatureOfInverseKT(InverseKT(T)), T, 1e-13 * T);
        // k/q of the values every result of the program is computed with.
        EXPECT_NEAR(InverseKT(T) * T, 1.602e-19 / 1.381e-23, 1e-9);
    }
}

}  // namespace
