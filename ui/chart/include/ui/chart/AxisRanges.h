// The chart's axis ranges as pure functions of the points: which points a
// range shows, which can be drawn on a scale, and the ranges that fit them.
// Points are pairs (key, value) held in two vectors of equal length, the keys
// ascending by KeyLess.
#pragma once

#include <QVector>

#include <qcustomplot.h>

namespace ui {

// Ascending, with NaN after everything, so sorting never meets an
// inconsistent comparison.
bool KeyLess(double a, double b);

// Puts the pairs (keys[i], values[i]) in ascending key order; pairs with
// equal keys keep their order.
void SortByKey(QVector<double>& keys, QVector<double>& values);

// A point is drawn when both its numbers are finite, and on a logarithmic
// value axis only when its value is above 0.
bool IsDrawable(double key, double value, bool logarithmic);

// The values as a graph draws them: NaN (a gap in the line, rather than a
// plunge towards the point) for each point that cannot be drawn.
QVector<double> DrawnValues(const QVector<double>& keys, const QVector<double>& values, bool logarithmic);

// The indices [begin, end) of the keys that lie within `range`, ends
// included.
struct TIndexSpan {
    qsizetype begin = 0;
    qsizetype end = 0;
};
TIndexSpan VisibleSpan(const QVector<double>& keys, const QCPRange& range);

// What the axes show while there is nothing to fit.
inline const QCPRange kEmptyLinearRange(0, 1);
inline const QCPRange kEmptyLogRange(0.1, 10);

// A range QCustomPlot accepts for the span [lower, upper] found in the data:
// a single value, or a span too narrow for the axis, is widened around
// itself; zero alone, or a span beyond what the axis can show, gives
// kEmptyLinearRange.
QCPRange UsableLinearRange(double lower, double upper);
// The same on a logarithmic axis, for lower > 0 (kEmptyLogRange otherwise).
QCPRange UsableLogRange(double lower, double upper);

// The key axis's range for all points: the first to the last finite key.
QCPRange FittedKeyRange(const QVector<double>& keys);

// The value axis's range for the points drawn within `keyRange`.
QCPRange FittedValueRange(const QVector<double>& keys, const QVector<double>& values, const QCPRange& keyRange,
                          bool logarithmic);

// The value axis's range for the keys in view: the values drawn there, or
// those of all keys when none in view can be drawn on this scale.
QCPRange ValueRangeForView(const QVector<double>& keys, const QVector<double>& values, const QCPRange& keysInView,
                           bool logarithmic);

// A drag that scrolls: `from` and `to` are the coordinates, on `start`, of
// the pixel where the drag began and of the pointer now. The range moves so
// that what lay under `from` follows the pointer: by their difference on a
// linear axis, by their ratio on a logarithmic one (not at all when either is
// not above 0 there).
QCPRange ScrolledRange(const QCPRange& start, double from, double to, bool logarithmic);

}  // namespace ui
