// The glow-curve walk: the golden default run, the faults and where they
// stop the walk, and the walk's edge cases.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/PhysicalConstants.h"
#include "model/Errors.h"
#include "model/FloatEnvironment.h"
#include "model/GlowCurve.h"
#include "model/Inputs.h"
#include "model/ResultLine.h"

using namespace model;

namespace {

// Binary mode keeps the "\r\n" endings of the golden files byte for byte; a file that cannot be
// opened yields an empty string, so the comparison fails instead of throwing.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// points keeps every point delivered before a fault, which is how the fault cases count where the
// walk stopped; params holds what the reader wrote, including the exchange of start and end.
struct WalkRun {
    std::vector<TTscPoint> points;
    TTscPoint peak;
    std::string error;  // empty when the walk completed
    TTscParameters params;
};

// After a fault SetFloatEnvironment is called again so the next run in the same test starts from
// the same floating-point state; EnvironmentIsUsableAfterAFault depends on this.
WalkRun Compute(const TTscInputTexts& texts)
{
    WalkRun run;
    try {
        ReadTscInputs(texts, run.params);
        run.peak = ComputeTscCurve(run.params, [&](const TTscPoint& p) { run.points.push_back(p); });
    } catch (const core::ETscError& e) {
        run.error = e.what();
        SetFloatEnvironment();
    }
    return run;
}

// Each point becomes one formatted line ended by "\r\n", the layout of default-run.txt.
std::string Lines(const WalkRun& run)
{
    std::string text;
    for (const TTscPoint& p : run.points)
        text += FormatResultLine(p.T, p.I) + "\r\n";
    return text;
}

// Sets one text field through a pointer to member on a copy of texts, by default the default
// inputs; passing an earlier result as texts sets a second field.
TTscInputTexts With(std::string TTscInputTexts::*field, std::string value, TTscInputTexts texts = {})
{
    texts.*field = std::move(value);
    return texts;
}

// The walk as the physics states it: every step integrates again from T0.
// Quadratic, but with nothing carried over that could be carried wrongly.
struct RestartStep {
    TTscPoint point;
    int panels;
};
// H is the prefactor q·Vt·Nt·S and each current is exp(−Et/(kT) − Vt·sum/β)·H, with sum the
// trapezoid rule over panels 0.1 K wide from T0; each long double intermediate is rounded to
// double, and the running walk must match every rounding bit for bit.
std::vector<RestartStep> RestartWalk(TTscParameters p)
{
    const long double q = core::kElementaryCharge, k = core::kBoltzmann, tenth = 0.1;
    const double H = static_cast<double>(q * p.Vt * p.Nt * p.S);
    std::vector<RestartStep> steps;
    // T advances by adding 1.0L and rounding to double, so a fractional start such as 200.37 keeps
    // its fraction on every step.
    for (double T = p.T0; T <= p.Tend; T = static_cast<double>(T + 1.0L)) {
        double sum = 0;
        int panels = 0;
        // The condition compares the accumulated panel edge with T, so a panel starting at or just
        // below T is counted: at T = 200 one panel [200, 200.1] is summed.
        for (double Tp = p.T0; Tp <= T; Tp = static_cast<double>(Tp + tenth), ++panels) {
            const double a = static_cast<double>(TscExp(static_cast<double>((-1.0L * p.Et) / (k * Tp))));
            const double b = static_cast<double>(TscExp(static_cast<double>((-1.0L * p.Et) / ((Tp + tenth) * k))));
            const double panel = static_cast<double>((a + static_cast<long double>(b)) * tenth * 0.5L);
            sum = static_cast<double>(sum + static_cast<long double>(panel));
        }
        const double arg =
            static_cast<double>((-1.0L * p.Et) / (k * T) - (p.Vt * static_cast<long double>(sum)) / p.BetaKPerS);
        steps.push_back({{T, static_cast<double>(TscExp(arg) * H)}, panels});
    }
    return steps;
}

class GlowCurveTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

// 201 points are the whole kelvins 200 to 400 inclusive.
TEST_F(GlowCurveTest, DefaultRunMatchesTheGoldenLinesByteForByte)
{
    const WalkRun run = Compute({});
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(run.points.size(), 201u);
    EXPECT_EQ(Lines(run), ReadFile(TSCSIM_REFERENCE_DIR "/default-run.txt"));
    EXPECT_EQ(FormatResultLine(run.peak.T, run.peak.I) + "\r\n", ReadFile(TSCSIM_REFERENCE_DIR "/default-peak.txt"));
}

TEST_F(GlowCurveTest, ConvertsTheInputsToSIUnits)
{
    TTscParameters p;
    ReadTscInputs({}, p);
    // Et is the typed eV times 1.602e-19 in long double, rounded once to double.
    EXPECT_EQ(p.Et, static_cast<double>(0.8 * static_cast<long double>(1.602e-19)));
    EXPECT_EQ(p.Nt, 1e17);
    // One sixtieth is held in long double and the product rounded once;
    // HeatingRateIsTheTypedValueTimesAnExtendedSixtieth checks this across many typed values.
    EXPECT_EQ(p.BetaKPerS, static_cast<double>(2.0L * (1.0L / 60.0L)));
    EXPECT_EQ(p.Vt, 1e8);
    EXPECT_EQ(p.T0, 200);
    EXPECT_EQ(p.Tend, 400);
    EXPECT_EQ(p.S, 1e-6);
}

struct BetaCase {
    const char* text;  // K/min, as typed
    double beta;       // K/s, as stored
};

TEST_F(GlowCurveTest, HeatingRateIsTheTypedValueTimesAnExtendedSixtieth)
{
    // Exact rational arithmetic made these (make_beta_table.py); one sixtieth
    // held as a double instead gives other bits from 23 K/min on.
    const BetaCase cases[] = {
#include "beta_table.inc"
    };
    for (const BetaCase& c : cases) {
        TTscParameters p;
        // Every other field keeps its default text, so only the heating rate changes between rows.
        ReadTscInputs(With(&TTscInputTexts::BetaKPerMin, c.text), p);
        EXPECT_EQ(p.BetaKPerS, c.beta) << c.text << " K/min";
    }
}

TEST_F(GlowCurveTest, ReaderStopsAtTheFirstFailingFieldInItsOrder)
{
    // Order: Et, Nt, Beta, Vt, T0, Tend, S. With two bad fields the earlier
    // one in that order is reported, and the fields read before it are set.
    TTscInputTexts texts;
    texts.Vt = "x1";
    texts.BetaKPerMin = "x2";
    TTscParameters p;
    // Vt is preset to −1 so that staying untouched shows the reader never reached it.
    p.Vt = -1;
    try {
        ReadTscInputs(texts, p);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x2' は浮動小数点数ではありません");
    }
    EXPECT_EQ(p.Nt, 1e17);
    EXPECT_EQ(p.Vt, -1);                                                            // not read
    // Nt is the typed value times 1e4 in this unit change, so 1e305 becomes 1e309, beyond double,
    // and the reader throws EOverflow.
    EXPECT_THROW(ReadTscInputs(With(&TTscInputTexts::Nt, "1e305"), p), EOverflow);  // 1e305 × 1e4
}

struct FaultCase {
    const char* name;
    TTscInputTexts texts;
    const char* message;
    // pointsBefore is the number of points the walk delivered before the fault stopped it.
    size_t pointsBefore;
};

TEST_F(GlowCurveTest, FaultsStopTheWalkWhereTheyArise)
{
    const char* const zeroDivide = "0 による浮動小数点数除算";
    const char* const invalid = "不正な浮動小数点数演算命令";
    const char* const overflow = "浮動小数点数のオーバーフロー";
    TTscInputTexts zeroBoth = With(&TTscInputTexts::BetaKPerMin, "0");
    zeroBoth.Vt = "0";
    TTscInputTexts zeroEtAndT0 = With(&TTscInputTexts::T0, "0");
    zeroEtAndT0.Et = "0";
    // From −2 K the steps −2 and −1 are delivered, then 0 K divides by zero: two points before the
    // fault.
    TTscInputTexts crossesZero = With(&TTscInputTexts::T0, "-2");
    crossesZero.Tend = "2";
    crossesZero.Et = "1e-6";
    TTscInputTexts hugePrefactor = With(&TTscInputTexts::Nt, "1e300");
    hugePrefactor.S = "1e300";
    const FaultCase cases[] = {
        {"start temperature 0", With(&TTscInputTexts::T0, "0"), zeroDivide, 0},
        {"Et 0 and start 0: 0/0", zeroEtAndT0, invalid, 0},
        {"heating rate 0", With(&TTscInputTexts::BetaKPerMin, "0"), zeroDivide, 0},
        {"heating rate 0 and vt 0: 0/0", zeroBoth, invalid, 0},
        {"subnormal heating rate", With(&TTscInputTexts::BetaKPerMin, "1e-320"), overflow, 0},
        {"prefactor beyond double", hugePrefactor, overflow, 0},
        {"negative start: exp overflows", With(&TTscInputTexts::T0, "-3"), overflow, 0},
        {"step reaches 0 K mid-walk", crossesZero, zeroDivide, 2},
        {"negative vt: current overflows at 345 K", With(&TTscInputTexts::Vt, "-1e12"), overflow, 145},
    };
    for (const FaultCase& c : cases) {
        const WalkRun run = Compute(c.texts);
        EXPECT_EQ(run.error, c.message) << c.name;
        EXPECT_EQ(run.points.size(), c.pointsBefore) << c.name;
    }
}

TEST_F(GlowCurveTest, EnvironmentIsUsableAfterAFault)
{
    Compute(With(&TTscInputTexts::BetaKPerMin, "0"));
    EXPECT_EQ(Lines(Compute({})), ReadFile(TSCSIM_REFERENCE_DIR "/default-run.txt"));
}

TEST_F(GlowCurveTest, ExchangesStartAndEndInTheCallersRecord)
{
    // A start above the end is exchanged in the caller's record, and the walk then equals the
    // default run, peaking at 378 K.
    TTscInputTexts swapped;
    swapped.T0 = "400";
    swapped.Tend = "200";
    const WalkRun run = Compute(swapped);
    EXPECT_EQ(run.params.T0, 200);
    EXPECT_EQ(run.params.Tend, 400);
    EXPECT_EQ(Lines(run), ReadFile(TSCSIM_REFERENCE_DIR "/default-run.txt"));
    EXPECT_EQ(run.peak.T, 378);
}

struct SpanCase {
    const char* t0;
    const char* tend;
    std::vector<double> temperatures;
};

TEST_F(GlowCurveTest, StepsAreWholeKelvinsFromTheStart)
{
    // Steps go in whole kelvins from the start and stop at the last one not above the end: 200.5
    // to 202 gives 200.5 and 201.5, since 202.5 is past 202.
    const SpanCase cases[] = {
        {"200", "200", {200}},
        {"200", "200.5", {200}},
        {"200.5", "202", {200.5, 201.5}},
        {"200", "203", {200, 201, 202, 203}},
        {"-0.5", "-0.5", {-0.5}},
    };
    for (const SpanCase& c : cases) {
        TTscInputTexts texts = With(&TTscInputTexts::T0, c.t0);
        texts.Tend = c.tend;
        texts.Et = "0.001";  // keeps a negative start below the exponential's limit
        const WalkRun run = Compute(texts);
        ASSERT_EQ(run.error, "") << c.t0 << ".." << c.tend;
        std::vector<double> got;
        for (const TTscPoint& p : run.points)
            got.push_back(p.T);
        EXPECT_EQ(got, c.temperatures) << c.t0 << ".." << c.tend;
    }
}

// With a zero prefactor every current is 0 and the peak stays at the first step, so a later equal
// current never replaces it.
TEST_F(GlowCurveTest, ZeroPrefactorGivesZeroCurrentsAndTheStartAsPeak)
{
    for (auto field : {&TTscInputTexts::S, &TTscInputTexts::Nt, &TTscInputTexts::Vt}) {
        const WalkRun run = Compute(With(field, "0"));
        ASSERT_EQ(run.error, "");
        ASSERT_EQ(run.points.size(), 201u);
        for (const TTscPoint& p : run.points)
            EXPECT_EQ(p.I, 0);
        EXPECT_EQ(run.peak.T, 200);
        EXPECT_EQ(run.peak.I, 0);
    }
    // Negative currents everywhere: the peak is still the first step with 0.
    TTscInputTexts swapped = With(&TTscInputTexts::S, "-1e-6");
    swapped.T0 = "400";
    swapped.Tend = "200";
    // Even with every current negative the peak reports 0 at 200 K, the start after the exchange:
    // the peak record begins at the start with zero current and only a larger current replaces it.
    const WalkRun run = Compute(swapped);
    EXPECT_EQ(run.peak.T, 200);
    EXPECT_EQ(run.peak.I, 0);
}

TEST_F(GlowCurveTest, PanelEdgeDriftDecidesWhetherTheStepsOwnPanelCounts)
{
    TTscParameters p;
    ReadTscInputs({}, p);
    const std::vector<RestartStep> steps = RestartWalk(p);
    ASSERT_EQ(steps.size(), 201u);
    for (const RestartStep& s : steps) {
        const int m = static_cast<int>(s.point.T) - 200;
        // Up to 270 K the drifting panel edge still lands at or below T and adds one panel: T =
        // 270 (m = 70) has 701 panels, T = 271 (m = 71) has 710.
        EXPECT_EQ(s.panels, s.point.T <= 270 ? 10 * m + 1 : 10 * m) << "step " << s.point.T;
    }
}

TEST_F(GlowCurveTest, RunningWalkEqualsRestartingAtTheStartForEveryStep)
{
    TTscInputTexts fractional = With(&TTscInputTexts::T0, "200.37");
    fractional.Tend = "260";
    TTscInputTexts shallow = With(&TTscInputTexts::Et, "0.31");
    shallow.T0 = "20";
    shallow.Tend = "180";
    TTscInputTexts deep = With(&TTscInputTexts::Et, "1.6");
    deep.Tend = "700";
    deep.BetaKPerMin = "0.05";
    // The four input sets cover a fractional start, a shallow trap at low temperature and a deep
    // trap with slow heating up to 700 K; every step must be bitwise equal to the restart walk.
    for (const TTscInputTexts& texts : {TTscInputTexts{}, fractional, shallow, deep}) {
        const WalkRun run = Compute(texts);
        ASSERT_EQ(run.error, "");
        TTscParameters p;
        ReadTscInputs(texts, p);
        const std::vector<RestartStep> steps = RestartWalk(p);
        ASSERT_EQ(run.points.size(), steps.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(run.points[i].T, steps[i].point.T);
            EXPECT_EQ(run.points[i].I, steps[i].point.I) << "step " << steps[i].point.T;
        }
    }
}

TEST_F(GlowCurveTest, ExponentialLimits)
{
    // Below the underflow limit TscExp gives 0; at the overflow limit it throws EOverflow instead
    // of returning infinity.
    EXPECT_EQ(TscExp(kExpUnderflow), 0.0L);
    EXPECT_EQ(TscExp(-1000), 0.0L);
    EXPECT_THROW(TscExp(kExpOverflow), EOverflow);
    EXPECT_EQ(TscExp(0), 1.0L);
    // Just inside both limits the value is the ordinary one (40-digit
    // references from mpmath), a normal double either side.
    const struct {
        double argument;
        long double value;
    } inside[] = {
        {std::nextafter(kExpUnderflow, 0.0), 2.226014013966975279719548e-308L},
        {std::nextafter(kExpOverflow, 0.0), 1.796819073729368243222835e+308L},
    };
    for (const auto& c : inside)
        EXPECT_LT(std::fabs(TscExp(c.argument) / c.value - 1), 1e-18L) << c.argument;
}

struct LimitCase {
    const char* t0;
    const char* tend;
    const char* message;  // nullptr: the walk runs
};

TEST_F(GlowCurveTest, WalksThatCouldNotEndAreRefusedBeforeTheFirstPoint)
{
    const char* const span = "測定開始温度から測定終了温度までの幅は 1000000 K までです";
    const char* const magnitude = "測定温度の絶対値は 1E15 K 未満にしてください";
    // The largest span allowed is 1000000 K, and a temperature must have magnitude below 1e15 K; a
    // refused walk delivers no point.
    const LimitCase cases[] = {
        {"0.5", "1000000.5", nullptr},  // exactly the largest span
        {"1", "1000001.5", span},      {"200", "1e300", span},
        {"1e15", "1e15", magnitude},  // 0.1 no longer moves the panel edge up there
        {"-1e15", "-1e15", magnitude}, {"9e14", "9e14", nullptr},
    };
    for (const LimitCase& c : cases) {
        TTscParameters p;
        TTscInputTexts texts = With(&TTscInputTexts::T0, c.t0);
        texts.Tend = c.tend;
        ReadTscInputs(texts, p);
        size_t points = 0;
        std::string message;
        try {
            ComputeTscCurve(p, [&](const TTscPoint&) { ++points; });
        } catch (const EWalkLimit& e) {
            message = e.what();
        }
        // A row with nullptr expects no EWalkLimit, so message stays empty.
        EXPECT_EQ(message, c.message ? c.message : "") << c.t0 << ".." << c.tend;
        if (c.message) {
            EXPECT_EQ(points, 0u);
        }
    }
}

}  // namespace

// Curves of other methods are printed on the walk's own temperatures: the
// steps alone are the walk's, bit for bit, and refused where it is refused.
TEST_F(GlowCurveTest, StepsWithoutTheCurrentAreTheWalksSteps)
{
    // The spans include exchanged ends, fractional and negative starts and refused walks, so
    // WalkTscSteps must take the same steps, exchange the same ends and raise the same error as
    // the full walk.
    const std::pair<const char*, const char*> spans[] = {
        {"200", "400"},       {"400", "200"},     {"200", "200"},   {"200.5", "202"},
        {"0.1", "40.2"},      {"1e-5", "30"},     {"-3.5", "-0.5"}, {"9e14", "9.00000000000003e14"},
        {"0.5", "1000000.5"}, {"1", "1000001.5"}, {"1e15", "1e15"},
    };
    for (const auto& [t0, tend] : spans) {
        SCOPED_TRACE(std::string(t0) + ".." + tend);
        TTscInputTexts texts = With(&TTscInputTexts::T0, t0);
        texts.Tend = tend;
        texts.Et = "0.001";  // keeps a negative start below the exponential's limit
        const WalkRun walk = Compute(texts);
        TTscParameters p;
        ReadTscInputs(texts, p);
        std::vector<double> steps;
        std::string error;
        try {
            // WalkTscSteps reports temperatures only; any ETscError it raises is kept and must
            // equal the error of the full walk.
            WalkTscSteps(p, [&](double T) { steps.push_back(T); });
        } catch (const core::ETscError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, walk.error);
        // WalkTscSteps exchanges start and end in the caller's record just as the full walk does.
        EXPECT_EQ(p.T0, walk.params.T0);
        EXPECT_EQ(p.Tend, walk.params.Tend);
        ASSERT_EQ(steps.size(), walk.points.size());
        for (std::size_t i = 0; i < steps.size(); ++i)
            ASSERT_EQ(steps[i], walk.points[i].T) << "step " << i;
    }
}
