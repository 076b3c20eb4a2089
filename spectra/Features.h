// What is read off a distribution on the grid: its maxima and their lobes,
// and the width of a response at half its maximum. Private to the spectra
// library.
#pragma once

#include <cstddef>
#include <vector>

#include "spectra/Spectrum.h"

namespace spectra::detail {

// The full width at half maximum (eV) of values[first..last] about its
// largest value at `at`, the crossings interpolated linearly. Where the
// values do not fall to half on one side before `first` or `last`, the
// other side's half width stands for it; on neither side, the whole span.
double HalfMaximumWidth(const std::vector<double>& E, const std::vector<double>& values, std::size_t first,
                        std::size_t last, std::size_t at);

// The maxima of g on [first, last] that stand out by at least
// kPeakProminence of the largest value above the higher of the minima on
// either side; each with the lobe between the lowest points that part it
// from its neighbours. `weight` are the grid's trapezoid weights.
constexpr double kPeakProminence = 0.05;
std::vector<TSpectrumPeak> FindPeaks(const std::vector<double>& E, const std::vector<double>& weight,
                                     const std::vector<double>& g, std::size_t first, std::size_t last);

}  // namespace spectra::detail
