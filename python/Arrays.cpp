#include "Arrays.h"

#include <algorithm>

#include "core/Errors.h"

namespace py = pybind11;

namespace tscpy {

std::vector<double> ToVector(const py::handle& values, const std::string& name)
{
    if (values.is_none())
        throw core::ETscError(name + " がありません（実数の 1 次元配列にしてください）");
    // numpy.asarray reads lists and tuples; a text it would make an array of
    // characters, so it is refused before.
    if (py::isinstance<py::str>(values) || py::isinstance<py::bytes>(values))
        throw core::ETscError(name + " は実数の 1 次元配列にしてください（文字列は受け付けません）");
    py::array array = py::module_::import("numpy").attr("asarray")(values);
    const char kind = array.dtype().kind();
    // b bool, i and u integers, f floating point: each is a real number.
    if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f')
        throw core::ETscError(name + " は実数の 1 次元配列にしてください（dtype " +
                              std::string(py::str(array.dtype())) + " は受け付けません）");
    if (array.ndim() != 1)
        throw core::ETscError(name + " は実数の 1 次元配列にしてください（" + std::to_string(array.ndim()) +
                              " 次元です）");
    // Any dtype and memory order (strided views, Fortran order, big-endian)
    // becomes a contiguous array of doubles.
    const auto doubles = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
    if (!doubles)
        throw py::error_already_set();
    const double* data = doubles.data();
    return std::vector<double>(data, data + doubles.size());
}

py::array_t<double> ViewOf(const std::vector<double>& values, const py::handle& owner)
{
    py::array_t<double> view(static_cast<py::ssize_t>(values.size()), values.data(), owner);
    // A view: writing into it would change the result under its other readers.
    py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return view;
}

py::array_t<double> ArrayOf(const std::vector<double>& values)
{
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

}  // namespace tscpy
