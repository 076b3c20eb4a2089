/*
 * Helpers for chart axes over key and value arrays sorted by KeyLess: SortByKey sets that order,
 * VisibleSpan finds the indices inside a key range, and the fitting functions turn the drawable
 * points there into ranges the axis accepts, falling back on fixed empty ranges. ScrolledRange
 * moves a range by a drag.
 */
#include "ui/chart/AxisRanges.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace ui {

// NaN sorts after every number and equals another NaN, so {3, NaN, 1} orders as {1, 3, NaN}.
bool KeyLess(double a, double b)
{
    return a < b || (!std::isnan(a) && std::isnan(b));
}

// Sorts an index permutation and rebuilds both arrays from it, so each value stays with its key
// and duplicate keys keep their order.
void SortByKey(QVector<double>& keys, QVector<double>& values)
{
    QVector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return KeyLess(keys[a], keys[b]); });
    QVector<double> sortedKeys;
    QVector<double> sortedValues;
    sortedKeys.reserve(keys.size());
    sortedValues.reserve(values.size());
    for (qsizetype i : order) {
        sortedKeys.append(keys[i]);
        sortedValues.append(values[i]);
    }
    keys.swap(sortedKeys);
    values.swap(sortedValues);
}

bool IsDrawable(double key, double value, bool logarithmic)
{
    return std::isfinite(key) && std::isfinite(value) && (!logarithmic || value > 0);
}

// Undrawable points become NaN rather than being removed, so indices still match keys.
QVector<double> DrawnValues(const QVector<double>& keys, const QVector<double>& values, bool logarithmic)
{
    QVector<double> drawn = values;
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        if (!IsDrawable(keys[i], drawn[i], logarithmic))
            drawn[i] = std::numeric_limits<double>::quiet_NaN();
    }
    return drawn;
}

// Needs keys sorted by KeyLess; returns the half-open index span, both range ends included: keys
// {0, 1, 2, 3} and range [1, 2] give {1, 3}.
TIndexSpan VisibleSpan(const QVector<double>& keys, const QCPRange& range)
{
    const auto begin = std::lower_bound(keys.cbegin(), keys.cend(), range.lower, KeyLess);
    const auto end = std::upper_bound(begin, keys.cend(), range.upper, KeyLess);
    return {begin - keys.cbegin(), end - keys.cbegin()};
}

QCPRange UsableLinearRange(double lower, double upper)
{
    if (QCPRange::validRange(lower, upper))
        return QCPRange(lower, upper);
    // Nothing but zeros (a curve with no current): a range of whole units,
    // not one of 1e-270 that labels its ends in absurd exponents.
    if (lower == 0 && upper == 0)
        return kEmptyLinearRange;
    // Halving before adding cannot overflow. Equal ends of 5 give centre 5, half 2.5, range [2.5,
    // 7.5].
    const double centre = lower / 2 + upper / 2;
    const double half = std::max(std::abs(centre) / 2, 1e-270);
    if (QCPRange::validRange(centre - half, centre + half))
        return QCPRange(centre - half, centre + half);
    return kEmptyLinearRange;  // beyond what the axis can show
}

QCPRange UsableLogRange(double lower, double upper)
{
    // Equal ends widen a decade each way: 5 and 5 become 0.5 and 50.
    if (lower == upper) {
        lower /= 10;
        upper *= 10;
    }
    // The axis wants a span above 1e-280 however small the values, and a
    // finite ratio of its ends.
    upper = std::max(upper, lower + 1e-279);
    if (!(lower > 0))
        lower = std::numeric_limits<double>::denorm_min();
    if (std::isinf(upper / lower))
        lower = upper / 1e300;
    if (QCPRange::validRange(lower, upper))
        return QCPRange(lower, upper);
    return kEmptyLogRange;
}

// On sorted keys the first and last finite ones are the smallest and largest.
QCPRange FittedKeyRange(const QVector<double>& keys)
{
    qsizetype first = 0;
    qsizetype last = keys.size() - 1;
    while (first <= last && !std::isfinite(keys[first]))
        ++first;
    while (last >= first && !std::isfinite(keys[last]))
        --last;
    if (first > last)
        return kEmptyLinearRange;
    return UsableLinearRange(keys[first], keys[last]);
}

QCPRange FittedValueRange(const QVector<double>& keys, const QVector<double>& values, const QCPRange& keyRange,
                          bool logarithmic)
{
    const TIndexSpan span = VisibleSpan(keys, keyRange);
    bool found = false;
    double lower = 0;
    double upper = 0;
    for (qsizetype i = span.begin; i < span.end; ++i) {
        const double value = values[i];
        if (!IsDrawable(keys[i], value, logarithmic))
            continue;
        if (!found || value < lower)
            lower = value;
        if (!found || value > upper)
            upper = value;
        found = true;
    }
    if (!found)
        return logarithmic ? kEmptyLogRange : kEmptyLinearRange;
    return logarithmic ? UsableLogRange(lower, upper) : UsableLinearRange(lower, upper);
}

QCPRange ValueRangeForView(const QVector<double>& keys, const QVector<double>& values, const QCPRange& keysInView,
                           bool logarithmic)
{
    const TIndexSpan span = VisibleSpan(keys, keysInView);
    bool anyDrawn = false;
    for (qsizetype i = span.begin; i < span.end && !anyDrawn; ++i)
        anyDrawn = IsDrawable(keys[i], values[i], logarithmic);
    // With nothing drawable in view, the values are fitted over all the keys instead.
    return FittedValueRange(keys, values, anyDrawn ? keysInView : FittedKeyRange(keys), logarithmic);
}

QCPRange ScrolledRange(const QCPRange& start, double from, double to, bool logarithmic)
{
    if (!logarithmic)
        return QCPRange(start.lower + (from - to), start.upper + (from - to));
    if (from > 0 && to > 0)
        return QCPRange(start.lower * (from / to), start.upper * (from / to));
    return start;
}

}  // namespace ui
