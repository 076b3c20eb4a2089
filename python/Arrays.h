// Numbers from Python to the libraries and back: any real NumPy array (or
// sequence) becomes a vector of doubles, whatever its dtype and memory
// order; complex, object, text and other dtypes are refused with a message.
#pragma once

#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace tscpy {

// The values of `values` (1-D, or anything numpy.asarray makes 1-D) as
// doubles. Throws core::ETscError naming `name` for a dtype that is no real
// number or for another number of dimensions.
std::vector<double> ToVector(const pybind11::handle& values, const std::string& name);

// A read-only 1-D array over `values`, which `owner` keeps alive.
pybind11::array_t<double> ViewOf(const std::vector<double>& values, const pybind11::handle& owner);

// A new array holding a copy of `values`.
pybind11::array_t<double> ArrayOf(const std::vector<double>& values);

}  // namespace tscpy
