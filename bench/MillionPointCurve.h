// The curve the chart benchmarks draw: a glow-curve-like peak sampled at a
// million steps of 0.0002 K from 200 K, its maximum of 1e-11 A at 360 K.
#pragma once

#include <cmath>

#include <QVector>

constexpr int kMillion = 1000000;

struct TBenchCurve {
    QVector<double> T;
    QVector<double> I;
};

// With `zeros`, every 97th step has no current (gaps in the log view).
inline TBenchCurve MillionPointCurve(bool zeros = false)
{
    TBenchCurve curve;
    curve.T.resize(kMillion);
    curve.I.resize(kMillion);
    for (int i = 0; i < kMillion; ++i) {
        const double x = (i - 0.8 * kMillion) / (0.05 * kMillion);
        curve.T[i] = 200.0 + i * 0.0002;
        curve.I[i] = (zeros && i % 97 == 0) ? 0.0 : 1e-11 * std::exp(x - std::exp(x));
    }
    return curve;
}
