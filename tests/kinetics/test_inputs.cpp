// What the kinetics library does with inputs at and beyond their limits:
// the user's message for every invalid one, no NaN or overflow for any valid
// one however extreme; and the pieces a curve is summed from (background,
// several components).
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/Background.h"
#include "kinetics/GlowCurve.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/PeakCurve.h"
#include "kinetics/TemperatureIntegral.h"
#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"

namespace {

using namespace kinetics;

// The non-finite inputs that must get the finite-number messages below, not a current or a range
// error.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const THeating kHeating{200, 2, 1e-6};
const TTrap kTrap{TKinetics::FirstOrder, 0.8, 1e8, 1e13};
const TPeak kPeak{TKinetics::FirstOrder, 2e-11, 370, 0.8};

// Gives the message of an Error, or a marker naming another std::exception or no throw. The caller
// compares one string and sees what happened on a mismatch; an exception not derived from
// std::exception is not caught.
template <class Error>
std::string MessageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong exception: ") + e.what();
    }
    return "no exception";
}

struct TInvalidCase {
    std::string name;
    std::function<void()> call;
    std::string message;
};

// kTrap with its kinetics replaced and one double member set through a pointer to member, so each
// case differs from the base in one parameter. PeakWith and HeatingWith do the same for kPeak and
// kHeating.
TTrap TrapWith(double TTrap::*field, double value, TKinetics kinetics = TKinetics::FirstOrder)
{
    TTrap t = kTrap;
    t.Kinetics = kinetics;
    t.*field = value;
    return t;
}

TPeak PeakWith(double TPeak::*field, double value, TKinetics kinetics = TKinetics::FirstOrder)
{
    TPeak p = kPeak;
    p.Kinetics = kinetics;
    p.*field = value;
    return p;
}

THeating HeatingWith(double THeating::*field, double value)
{
    THeating h = kHeating;
    h.*field = value;
    return h;
}

TEST(KineticsInputs, InvalidInputsGetTheUsersMessage)
{
    // Messages are compared whole, not searched for a fragment. For R, the fill and α they end
    // with the given value as the library formats it: -0.5, ∞, 2e+10, NaN, -0.001.
    const std::vector<TInvalidCase> cases = {
        {"b = 0", [] { TTrapCurve(TrapWith(&TTrap::b, 0, TKinetics::GeneralOrder), kHeating); },
         "次数 b は 0 より大きくしてください"},
        {"b < 0 (peak)", [] { TPeakCurve(PeakWith(&TPeak::b, -1, TKinetics::GeneralOrder), 200); },
         "次数 b は 0 より大きくしてください"},
        {"b NaN", [] { TTrapCurve(TrapWith(&TTrap::b, kNaN, TKinetics::GeneralOrder), kHeating); },
         "次数 b に有限の数を指定してください"},
        {"σ < 0", [] { TTrapCurve(TrapWith(&TTrap::Sigma, -0.01, TKinetics::Gaussian), kHeating); },
         "エネルギー分布の幅 σ は 0 以上にしてください"},
        {"σ < 0 (peak)", [] { TPeakCurve(PeakWith(&TPeak::Sigma, -1e-9, TKinetics::Gaussian), 200); },
         "エネルギー分布の幅 σ は 0 以上にしてください"},
        {"β = 0", [] { TTrapCurve(kTrap, HeatingWith(&THeating::BetaKPerMin, 0)); },
         "昇温速度 β は 0 より大きくしてください"},
        {"β < 0 (TrapOf)", [] { TrapOf(kPeak, HeatingWith(&THeating::BetaKPerMin, -2)); },
         "昇温速度 β は 0 より大きくしてください"},
        {"β infinite", [] { PeakOf(kTrap, HeatingWith(&THeating::BetaKPerMin, kInf)); },
         "昇温速度 β に有限の数を指定してください"},
        {"T0 = 0", [] { TTrapCurve(kTrap, HeatingWith(&THeating::T0, 0)); },
         "昇温開始温度 T0 は 0 より大きくしてください"},
        {"T0 < 0 (peak)", [] { TPeakCurve(kPeak, -5); }, "昇温開始温度 T0 は 0 より大きくしてください"},
        {"S = 0", [] { TTrapCurve(kTrap, HeatingWith(&THeating::S, 0)); }, "電極面積 S は 0 より大きくしてください"},
        {"T = 0", [] { TTrapCurve(kTrap, kHeating).Current(0); }, "温度 T は 0 より大きくしてください"},
        {"T < 0 (peak)", [] { TPeakCurve(kPeak, 200).CurrentAndGradient(-300); }, "温度 T は 0 より大きくしてください"},
        {"T NaN", [] { TPeakCurve(kPeak, 200).Current(kNaN); }, "温度 T に有限の数を指定してください"},
        {"T infinite", [] { TTrapCurve(kTrap, kHeating).Current(kInf); }, "温度 T に有限の数を指定してください"},
        {"E = 0", [] { TTrapCurve(TrapWith(&TTrap::E, 0), kHeating); },
         "活性化エネルギー E は 0 より大きくしてください"},
        {"E NaN (peak)", [] { TPeakCurve(PeakWith(&TPeak::E, kNaN), 200); },
         "活性化エネルギー E に有限の数を指定してください"},
        {"ν = 0", [] { TTrapCurve(TrapWith(&TTrap::Nu, 0), kHeating); }, "頻度因子 ν は 0 より大きくしてください"},
        {"Nt < 0", [] { TTrapCurve(TrapWith(&TTrap::Nt, -1), kHeating); }, "トラップ密度 Nt は 0 以上にしてください"},
        {"Im < 0", [] { TPeakCurve(PeakWith(&TPeak::Im, -1e-12), 200); }, "ピーク電流 Im は 0 以上にしてください"},
        {"Tm = 0", [] { TPeakCurve(PeakWith(&TPeak::Tm, 0), 200); }, "ピーク温度 Tm は 0 より大きくしてください"},
        {"Tm below T0", [] { TPeakCurve(kPeak, 371); }, "ピーク温度 Tm は昇温開始温度 T0 以上にしてください"},
        {"integral E < 0", [] { TemperatureIntegral(-0.8, 200, 300); },
         "活性化エネルギー E は 0 より大きくしてください"},
        {"integral T NaN", [] { TemperatureIntegral(0.8, 200, kNaN); }, "温度 T に有限の数を指定してください"},
        {"background C = 0",
         [] {
             // C divides T in the exponential form A + B·e^(T/C) (the cases further down give e^6
             // for T 300 K and C 50), so 0 is refused.
             BackgroundCurrent(TBackground{TBackgroundKind::Exponential, 0, 1e-12, 0}, 300);
         },
         "背景電流の C は 0 以外にしてください"},
        {"background B infinite",
         [] {
             BackgroundCurrent(TBackground{TBackgroundKind::Linear, 0, kInf, 0}, 300);
         },
         "背景電流の B に有限の数を指定してください"},
        {"R = 0", [] { TTrapCurve(TrapWith(&TTrap::R, 0, TKinetics::Otor), kHeating); },
         "再捕獲比 R は 0 より大きくしてください (指定値 0)"},
        {"R < 0 (peak)", [] { TPeakCurve(PeakWith(&TPeak::R, -0.5, TKinetics::Otor), 200); },
         "再捕獲比 R は 0 より大きくしてください (指定値 -0.5)"},
        {"R infinite", [] { PeakOf(TrapWith(&TTrap::R, kInf, TKinetics::Otor), kHeating); },
         "再捕獲比 R に有限の数を指定してください (指定値 ∞)"},
        {"R beyond 1e10", [] { TTrapCurve(TrapWith(&TTrap::R, 2e10, TKinetics::Otor), kHeating); },
         "再捕獲比 R は 1E10 以下にしてください (指定値 2e+10)"},
        {"fill 0", [] { TTrapCurve(TrapWith(&TTrap::Fill, 0, TKinetics::Otor), kHeating); },
         "充填率 n0/N は 0 より大きく 1 以下にしてください (指定値 0)"},
        {"fill above 1 (peak)", [] { TPeakCurve(PeakWith(&TPeak::Fill, 1.5, TKinetics::Otor), 200); },
         "充填率 n0/N は 0 より大きく 1 以下にしてください (指定値 1.5)"},
        {"fill NaN", [] { TTrapCurve(TrapWith(&TTrap::Fill, kNaN, TKinetics::Otor), kHeating); },
         "充填率 n0/N は 0 より大きく 1 以下にしてください (指定値 NaN)"},
        {"α = 1", [] { TTrapCurve(TrapWith(&TTrap::Alpha, 1, TKinetics::MixedOrder), kHeating); },
         "混合次数の α は 0 以上 1 未満にしてください (α → 1 が 2 次です) (指定値 1)"},
        {"α < 0 (TrapOf)", [] { TrapOf(PeakWith(&TPeak::Alpha, -1e-3, TKinetics::MixedOrder), kHeating); },
         "混合次数の α は 0 以上 1 未満にしてください (α → 1 が 2 次です) (指定値 -0.001)"},
        {"a curve with an invalid trap",
         [] {
             // A curve with one invalid component among valid ones fails on construction with that
             // component's own message.
             TGlowCurve(TGlowCurveModel{kHeating, {kPeak, TrapWith(&TTrap::b, 0, TKinetics::GeneralOrder)}, {}});
         },
         "次数 b は 0 より大きくしてください"},
    };
    for (const TInvalidCase& c : cases)
        EXPECT_EQ(MessageOf<EKineticsInput>(c.call), c.message) << c.name;
}

// Parameters unused by the kinetics are not checked: a first-order trap
// keeps whatever b a form left in it.
TEST(KineticsInputs, ParametersTheKineticsDoesNotUseAreIgnored)
{
    // The first-order current must come out bit for bit the same when b or σ holds a value that
    // would be refused for the kinetics that use it.
    const double I = TTrapCurve(kTrap, kHeating).Current(370);
    EXPECT_EQ(TTrapCurve(TrapWith(&TTrap::b, -3), kHeating).Current(370), I);
    EXPECT_EQ(TTrapCurve(TrapWith(&TTrap::Sigma, -3), kHeating).Current(370), I);
}

TEST(KineticsInputs, AnswersThatDoNotExistGetTheUsersMessage)
{
    // Shallow and fast: the current only falls from T0.
    const TTrap early{TKinetics::FirstOrder, 0.3, 1e12, 1e13};
    // E 0.3 eV with ν 1e12 releases so fast at 200 K that the current already falls at T0, for
    // first and general order alike.
    EXPECT_EQ(MessageOf<EKineticsRange>([&] { PeakOf(early, kHeating); }),
              "この準位の電流は昇温開始温度 T0 から減るだけで、T0 より上にピークがありません");
    TTrap earlyGeneral = early;
    earlyGeneral.Kinetics = TKinetics::GeneralOrder;
    earlyGeneral.b = 2;
    EXPECT_EQ(MessageOf<EKineticsRange>([&] { PeakOf(earlyGeneral, kHeating); }),
              "この準位の電流は昇温開始温度 T0 から減るだけで、T0 より上にピークがありません");
    // E/kTm near 12000 asks for ν near e^12000.
    const TPeak deep{TKinetics::FirstOrder, 1e-11, 100, 100};
    EXPECT_EQ(MessageOf<EKineticsRange>([&] {
                  TrapOf(deep, THeating{50, 2, 1e-6});
              }),
              "頻度因子 ν が倍精度の範囲 (1.8E308 Hz) を超えます");
    // With C 0.5 at 400 K the exponent T/C is 800, past the largest exponent a double can hold.
    EXPECT_EQ(MessageOf<EKineticsRange>([] {
                  BackgroundCurrent(TBackground{TBackgroundKind::Exponential, 0, 1e-12, 0.5}, 400);
              }),
              "背景電流が倍精度の範囲を超えます");
}

// However extreme, a valid input gives a finite current >= 0 and finite
// derivatives; a current too small for a double is 0.
TEST(KineticsInputs, NoNaNOrOverflowForAnyValidInput)
{
    // For 4 values of E and 5 of ν: one first-order trap, 7 b, 4 σ, 21 pairs of R and fill, 4 α,
    // which is 37 traps each and 740 in all, each run at 3 values of T0. b, R and α also sit just
    // either side of 1 or just below it.
    std::vector<TTrap> traps;
    for (const double E : {1e-3, 0.05, 1.0, 20.0})
        for (const double nu : {1e-5, 1e3, 1e13, 1e40, 1e300}) {
            traps.push_back(TTrap{TKinetics::FirstOrder, E, nu, 1e13});
            for (const double b : {0.01, 0.5, 1 - 1e-12, 1.0, 1 + 1e-12, 2.0, 50.0})
                traps.push_back(TTrap{TKinetics::GeneralOrder, E, nu, 1e13, b});
            for (const double sigma : {1e-12, 0.01, 0.3, 3.0})
                traps.push_back(TTrap{TKinetics::Gaussian, E, nu, 1e13, 1, sigma});
            for (const double R : {1e-300, 1e-9, 1 - 1e-15, 1.0, 1 + 1e-15, 1e5, 1e10})
                for (const double fill : {1e-300, 0.5, 1.0}) {
                    TTrap otor{TKinetics::Otor, E, nu, 1e13};
                    otor.R = R;
                    otor.Fill = fill;
                    traps.push_back(otor);
                }
            for (const double alpha : {0.0, 1e-300, 0.5, 1 - 1e-16}) {
                TTrap mixed{TKinetics::MixedOrder, E, nu, 1e13};
                mixed.Alpha = alpha;
                traps.push_back(mixed);
            }
        }
    const std::vector<double> T0s = {1e-3, 77, 1e4};
    for (const TTrap& trap : traps)
        for (const double T0 : T0s) {
            SCOPED_TRACE(::testing::Message()
                         << "kinetics " << static_cast<int>(trap.Kinetics) << " E " << trap.E << " nu " << trap.Nu
                         << " b " << trap.b << " sigma " << trap.Sigma << " R " << trap.R << " fill " << trap.Fill
                         << " alpha " << trap.Alpha << " T0 " << T0);
            const THeating heating{T0, 2, 1e-6};
            const TTrapCurve curve(trap, heating);
            // From T0 itself out to 1e8 K above it, including a step of 1e-9 K.
            for (const double dT : {0.0, 1e-9, 1e-3, 1.0, 100.0, 1e4, 1e8}) {
                const double I = curve.Current(T0 + dT);
                EXPECT_TRUE(std::isfinite(I) && I >= 0) << "T − T0 " << dT << ": " << I;
            }
            TPeak peak;
            try {
                peak = PeakOf(trap, heating);
            } catch (const EKineticsRange&) {
                // A trap whose current only falls from T0 skips just the peak checks; its currents
                // were checked above.
                continue;  // no peak above T0: the message is tested above
            }
            EXPECT_TRUE(std::isfinite(peak.Tm) && peak.Tm >= T0 && std::isfinite(peak.Im) && peak.Im >= 0);
            const TPeakCurve peakCurve(peak, T0);
            for (const double factor : {1.0, 1 + 1e-12, 0.5, 0.99, 1.01, 2.0, 1e3}) {
                // Factor 0.5 would put T below T0 for peaks near T0, so T is held at T0 there.
                const double T = std::fmax(T0, peak.Tm * factor);
                const TCurrentGradient g = peakCurve.CurrentAndGradient(T);
                // Each entry of the gradient must be finite, including the derivatives by
                // parameters the kinetics does not use.
                for (const double v : {g.I, g.dIm, g.dTm, g.dE, g.db, g.dSigma, g.dR, g.dAlpha})
                    EXPECT_TRUE(std::isfinite(v)) << "T " << T << ": " << v;
                EXPECT_GE(g.I, 0);
            }
        }
}

TEST(KineticsInputs, NoCurrentBeforeHeatingStarts)
{
    const TTrapCurve curve(kTrap, kHeating);
    const TPeakCurve peakCurve(PeakOf(kTrap, kHeating), kHeating.T0);
    // 199.999 K lies just below T0; the current and the gradient by E must be exactly 0 there, not
    // a small number.
    EXPECT_EQ(curve.Current(199.999), 0);
    EXPECT_EQ(peakCurve.Current(199.999), 0);
    EXPECT_EQ(peakCurve.CurrentAndGradient(150).dE, 0);
    // At T0 every trap is full: I = q·S·ν·Nt·exp(−E/kT0).
    const double full = 1.602e-19 * 1e-6 * 1e8 * 1e17 * std::exp(-0.8 / (core::kBoltzmannEv * 200));
    EXPECT_NEAR(curve.Current(200), full, 1e-14 * full);
    EXPECT_NEAR(peakCurve.Current(200), full, 1e-12 * full);
}

TEST(KineticsInputs, TemperatureIntegralRunsBothWays)
{
    // Equal limits give exactly 0, and swapped limits give exactly the negative, not merely a
    // close value.
    EXPECT_EQ(TemperatureIntegral(0.8, 300, 300), 0);
    EXPECT_EQ(TemperatureIntegral(0.8, 300, 250), -TemperatureIntegral(0.8, 250, 300));
    // Far above E/k the integrand is nearly 1: F → T − T0 − (E/k)·ln(T/T0).
    const double F = TemperatureIntegral(1e-4, 1e5, 2e5);
    // E/k is about 1.16 K, so F is about 1e5 − 0.80. The next term in the expansion, (E/k)²(1/T0 −
    // 1/T)/2, is about 3e-6, far inside the 1e-3 tolerance.
    EXPECT_NEAR(F, 1e5 - (1e-4 / core::kBoltzmannEv) * std::log(2.0), 1e-3);
}

TEST(KineticsInputs, BackgroundsAndTheirDerivatives)
{
    struct TCase {
        TBackground background;
        double T;
        double I;
    };
    // None gives 0 whatever its members hold, and Constant gives A. Linear is A + B·T, 1e-13 +
    // 2e-15 × 300 = 7e-13, and Exponential is A + B·e^(T/C) with C ±50 giving e^(±6).
    const std::vector<TCase> cases = {
        {{TBackgroundKind::None, 5, 5, 5}, 300, 0},
        {{TBackgroundKind::Constant, 3e-13, 7, 7}, 300, 3e-13},
        {{TBackgroundKind::Linear, 1e-13, 2e-15, 0}, 300, 1e-13 + 6e-13},
        {{TBackgroundKind::Exponential, 1e-13, 2e-15, 50}, 300, 1e-13 + 2e-15 * std::exp(6.0)},
        {{TBackgroundKind::Exponential, 1e-13, 2e-15, -50}, 300, 1e-13 + 2e-15 * std::exp(-6.0)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.background.Kind));
        const TBackgroundGradient g = BackgroundCurrentAndGradient(c.background, c.T);
        EXPECT_NEAR(g.I, c.I, 1e-15 * std::fabs(c.I));
        EXPECT_EQ(BackgroundCurrent(c.background, c.T), g.I);
        // A central difference in one member, stepped by 1e-6 of its size and by at least 1e-20 so
        // a member at 0 still moves.
        auto differ = [&](double TBackground::*field) {
            TBackground up = c.background, down = c.background;
            const double h = 1e-6 * std::fmax(std::fabs(c.background.*field), 1e-20);
            up.*field += h;
            down.*field -= h;
            return (BackgroundCurrent(up, c.T) - BackgroundCurrent(down, c.T)) / (2 * h);
        };
        // The 1e-30 floor leaves the None case, whose current is 0, with a tolerance above 0.
        const double scale = std::fmax(std::fabs(g.I), 1e-30);
        EXPECT_NEAR(g.dA, differ(&TBackground::A), 1e-6 * std::fmax(1.0, std::fabs(g.dA)));
        EXPECT_NEAR(g.dB, differ(&TBackground::B), 1e-6 * std::fmax(std::fabs(g.dB), scale / 1e-15));
        EXPECT_NEAR(g.dC, differ(&TBackground::C), 1e-6 * std::fmax(std::fabs(g.dC), scale));
    }
}

// A curve is its components and background summed, whichever form each
// component is given in.
TEST(KineticsInputs, GlowCurveSumsItsComponentsAndBackground)
{
    const TTrap second{TKinetics::GeneralOrder, 1.1, 1e11, 5e12, 2};
    const TPeak gaussian{TKinetics::Gaussian, 1e-11, 300, 0.7, 1, 0.05};
    const TBackground background{TBackgroundKind::Linear, 1e-13, 1e-16, 0};
    const TGlowCurve curve(TGlowCurveModel{kHeating, {kTrap, second, gaussian, kPeak}, background});
    // Traps and peaks mix in one model, each kept as its own component in the given order.
    ASSERT_EQ(curve.ComponentCount(), 4u);
    const TTrapCurve a(kTrap, kHeating), b(second, kHeating);
    const TPeakCurve c(gaussian, kHeating.T0), d(kPeak, kHeating.T0);
    // 150 K lies below T0, where every component must give 0.
    const std::vector<double> T = {150, 200, 250, 300, 350, 400, 450};
    const TCurveSamples s = curve.Sample(T);
    ASSERT_EQ(s.Components.size(), 4u);
    for (std::size_t i = 0; i < T.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "T " << T[i]);
        const std::vector<double> parts = {a.Current(T[i]), b.Current(T[i]), c.Current(T[i]), d.Current(T[i])};
        double total = BackgroundCurrent(background, T[i]);
        for (std::size_t j = 0; j < parts.size(); ++j) {
            // Each component must equal its standalone curve exactly. The totals are allowed 1e-15
            // relative, so the sum may be taken in a different order.
            EXPECT_EQ(s.Components[j][i], parts[j]);
            EXPECT_EQ(curve.ComponentCurrent(j, T[i]), parts[j]);
            total += parts[j];
        }
        EXPECT_EQ(s.Background[i], BackgroundCurrent(background, T[i]));
        EXPECT_NEAR(s.Total[i], total, 1e-15 * total);
        EXPECT_NEAR(curve.Current(T[i]), total, 1e-15 * total);
    }
}

}  // namespace
