/*
 * Checks a model's inputs before any integration and lays out the temperature grid of a heating
 * stage. CheckModel validates counts, the sample, every trap and centre, then walks the stages in
 * order, carrying the temperature each one leaves behind so that heating and cooling stages can
 * check their start and end against it. It also adds up the output rows that recorded heating
 * stages will produce, using the same grid count as HeatingTemperatures, so a history that would
 * exceed kMaxRows is rejected up front.
 */
#include "rates/Model.h"

#include <cmath>
#include <string>

#include "core/Numbers.h"
#include "core/PhysicalConstants.h"
#include "core/Units.h"
#include "rates/RatesErrors.h"

namespace rates {

namespace {

// Merges several lambdas into one callable, so std::visit can take one handler per stage type.
template <typename... T>
struct TOverloaded : T... {
    using T::operator()...;
};
// Lets TOverloaded{...} deduce its bases from the lambdas passed in.
template <typename... T>
TOverloaded(T...) -> TOverloaded<T...>;

void RequireFinite(double value, const std::string& what)
{
    // NaN and both infinities fail here, so the later comparisons in the other checks only ever
    // see finite values.
    if (!std::isfinite(value))
        throw ERatesInput(what + " に有限の数を指定してください（" + core::ValueText(value) + "）");
}

void RequirePositive(double value, const std::string& what, const char* consequence = "")
{
    RequireFinite(value, what);
    // Written as !(value > 0) so that zero and negatives are rejected. The optional consequence is
    // appended to the message.
    if (!(value > 0))
        throw ERatesInput(what + " は 0 より大きくしてください（" + core::ValueText(value) + "）" + consequence);
}

void RequireNonNegative(double value, const std::string& what)
{
    RequireFinite(value, what);
    // Negative zero passes, since -0 >= 0 holds.
    if (!(value >= 0))
        throw ERatesInput(what + " は 0 以上にしてください（" + core::ValueText(value) + "）");
}

// Only called after both values have passed their own finiteness checks, so the comparison is
// between finite numbers.
void RequireAtMost(double filled, const char* filledName, double total, const char* totalName, const std::string& entry)
{
    if (filled > total)
        throw ERatesInput(entry + " の " + filledName + " (" + core::ValueText(filled) + ") が " + totalName + " (" +
                          core::ValueText(total) + ") を超えています");
}

void CheckTrap(const TTrapLevel& trap, const std::string& entry)
{
    // N is checked before n0 is compared with it, so the message about the filled level comes
    // last.
    RequireNonNegative(trap.N, entry + " の N");
    RequireNonNegative(trap.n0, entry + " の n0");
    RequireAtMost(trap.n0, "n0", trap.N, "N", entry);
    RequirePositive(trap.E, entry + " の E");
    RequireNonNegative(trap.Nu, entry + " の nu");
    RequireNonNegative(trap.A, entry + " の A");
}

void CheckCentre(const TCentre& centre, const std::string& entry)
{
    RequireNonNegative(centre.M, entry + " の M");
    RequireNonNegative(centre.m0, entry + " の m0");
    RequireAtMost(centre.m0, "m0", centre.M, "M", entry);
    RequireNonNegative(centre.Ah, entry + " の Ah");
    RequireNonNegative(centre.B, entry + " の B");
}

void CheckSample(const TSample& sample)
{
    // Area and thickness must be strictly positive. Mobility may be zero. The field may have
    // either sign.
    RequirePositive(sample.AreaM2, "sample の area");
    RequirePositive(sample.ThicknessCm, "sample の thickness");
    RequireNonNegative(sample.MobilityCm2PerVS, "sample の mobility");
    RequireFinite(sample.FieldVPerCm, "sample の field");
}

void RequireDuration(double timeS, const std::string& what)
{
    // Zero-length stages are allowed. The upper bound keeps a stage within kMaxStageSeconds.
    RequireNonNegative(timeS, what);
    if (timeS > kMaxStageSeconds)
        throw ERatesInput(what + " は " + core::ValueText(kMaxStageSeconds) + " s 以下にしてください（" +
                          core::ValueText(timeS) + "）");
}

std::string StageEntry(std::size_t index, const TStage& stage)
{
    // Stages are numbered from 1 in messages.
    return "段階 " + std::to_string(index + 1) + " (" + StageName(stage) + ")";
}

// The grid points of a heating stage before its end, and whether there are
// more than the engine gives.
double PointsBeforeEnd(double fromK, double toK, double stepK)
{
    // Example: from 300 K to 310 K with step 2 K gives floor((10 − 2e-9)/2) + 1 = 5 points, 300
    // through 308, with the end counted separately. A span of 0 gives 0 points.
    const double span = toK - fromK;
    // An end within a billionth of a step of a grid point is that point.
    const double slack = 1e-9 * stepK;
    return span <= slack ? 0 : std::floor((span - slack) / stepK) + 1;
}

}  // namespace

const char* StageName(const TStage& stage)
{
    return std::visit(TOverloaded{
                          [](const TIrradiate&) { return "irradiate"; },
                          [](const TRelax&) { return "relax"; },
                          [](const THeat&) { return "heat"; },
                          [](const TCool&) { return "cool"; },
                      },
                      stage);
}

void CheckModel(const TModel& model)
{
    if (model.Traps.size() > kMaxTraps)
        throw ERatesInput("トラップは " + std::to_string(kMaxTraps) + " 個までです（" +
                          std::to_string(model.Traps.size()) + " 個）");
    if (model.Centres.size() > kMaxCentres)
        throw ERatesInput("再結合中心は " + std::to_string(kMaxCentres) + " 個までです（" +
                          std::to_string(model.Centres.size()) + " 個）");
    CheckSample(model.Sample);
    for (std::size_t i = 0; i < model.Traps.size(); ++i)
        CheckTrap(model.Traps[i], "トラップ " + std::to_string(i + 1));
    for (std::size_t j = 0; j < model.Centres.size(); ++j)
        CheckCentre(model.Centres[j], "再結合中心 " + std::to_string(j + 1));
    RequireNonNegative(model.Nc0, "nc0");
    RequireNonNegative(model.Nv0, "nv0");
    RequirePositive(model.StepK, "step");
    // T0 is optional, but without it the first heating or cooling stage has no start temperature
    // and is rejected.
    if (model.T0K)
        RequirePositive(*model.T0K, "T0");

    // The temperature each stage starts from, as the history runs.
    std::optional<double> T = model.T0K;
    // Kept as a double so that huge grid counts add up without integer overflow.
    double rows = 0;
    for (std::size_t s = 0; s < model.Stages.size(); ++s) {
        const TStage& stage = model.Stages[s];
        const std::string entry = StageEntry(s, stage);
        auto requireStart = [&] {
            // Only heating and cooling need a previous temperature. Irradiation and relaxation set
            // their own.
            if (!T)
                throw ERatesInput(entry + " の前の温度がありません: T0 を与えてください");
        };
        std::visit(
            TOverloaded{
                [&](const TIrradiate& irradiate) {
                    RequirePositive(irradiate.TemperatureK, entry + " の T");
                    RequireNonNegative(irradiate.RatePerCm3S, entry + " の rate");
                    RequireDuration(irradiate.TimeS, entry + " の time");
                    T = irradiate.TemperatureK;
                },
                [&](const TRelax& relax) {
                    RequirePositive(relax.TemperatureK, entry + " の T");
                    RequireDuration(relax.TimeS, entry + " の time");
                    T = relax.TemperatureK;
                },
                [&](const THeat& heat) {
                    requireStart();
                    RequirePositive(heat.ToK, entry + " の to");
                    RequirePositive(heat.BetaKPerMin, entry + " の beta", ": 加熱が終わりません");
                    // An end equal to the start is allowed and gives a stage of zero duration.
                    if (heat.ToK < *T)
                        throw ERatesInput(entry + " の to (" + core::ValueText(heat.ToK) + " K) が加熱を始める温度 (" +
                                          core::ValueText(*T) + " K) より低くなっています: 加熱が終わりません");
                    // The duration in seconds is the temperature span divided by beta converted to
                    // K/s.
                    const double durationS = (heat.ToK - *T) / core::KPerSFromKPerMin(heat.BetaKPerMin);
                    if (durationS > kMaxStageSeconds)
                        throw ERatesInput(entry + " は " + core::ValueText(durationS) + " s 続きます（" +
                                          core::ValueText(kMaxStageSeconds) + " s まで）: beta を大きくしてください");
                    if (heat.Record)
                        rows += PointsBeforeEnd(*T, heat.ToK, model.StepK) + 1;
                    T = heat.ToK;
                },
                [&](const TCool& cool) {
                    requireStart();
                    RequirePositive(cool.ToK, entry + " の to");
                    // An equal end temperature is accepted. Cooling has no rate of its own to
                    // check.
                    if (cool.ToK > *T)
                        throw ERatesInput(entry + " の to (" + core::ValueText(cool.ToK) + " K) が冷却前の温度 (" +
                                          core::ValueText(*T) + " K) より高くなっています");
                    T = cool.ToK;
                },
            },
            stage);
        // Checked after each stage, so the message appears at the first stage that pushes the
        // total past the limit.
        if (rows > double(kMaxRows))
            throw ERatesInput("出力が " + std::to_string(kMaxRows) + " 行を超えます（" + core::ValueText(rows) +
                              " 行）: step を大きくしてください");
    }
}

std::vector<double> HeatingTemperatures(double fromK, double toK, double stepK)
{
    const double before = PointsBeforeEnd(fromK, toK, stepK);
    // The negated comparison also rejects an infinite count, so the cast below only sees a value
    // that fits.
    if (!(before < double(kMaxRows)))
        throw ERatesInput("出力が " + std::to_string(kMaxRows) + " 行を超えます（" + core::ValueText(before + 1) +
                          " 行）: step を大きくしてください");
    const auto count = static_cast<std::size_t>(before);
    std::vector<double> T;
    T.reserve(count + 1);
    // Each point is fromK + k·stepK, computed by multiplication rather than by summing steps, so
    // rounding does not drift along the grid.
    for (std::size_t k = 0; k < count; ++k)
        T.push_back(fromK + double(k) * stepK);
    // The exact end temperature is always the last entry, even when the span is not a whole number
    // of steps.
    T.push_back(toK);
    return T;
}

}  // namespace rates
