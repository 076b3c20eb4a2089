// Small tables of numbers from text files (a fit's start values, one peak a
// row): separated, commented and headed as measured curves are
// (fileio/MeasuredCurve.h), in any encoding of fileio/TextDecoding.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fileio {

struct TNumberTable {
    std::vector<std::vector<double>> rows;
    std::vector<std::size_t> lines;  // the file line of each row, from 1
    // A line before the first row that was skipped as a header but looks
    // like a damaged row ("3OO 1.4 417", a NUL), one warning each.
    std::vector<std::string> warnings;
};

// The largest file ReadNumberTable accepts.
constexpr std::size_t kMaxNumberTableBytes = std::size_t(16) << 20;

// Every data line of the file `path` as one row of minColumns to maxColumns
// numbers. Header lines before the first data line and comment lines ("#",
// "%") are skipped. Throws core::ETscError naming the file and, where there is
// one, the line: the file cannot be read, no data line, a field that is not
// a finite number, too few or too many fields.
TNumberTable ReadNumberTable(const std::string& path, std::size_t minColumns, std::size_t maxColumns);

// The same for a text in memory; `name` stands for the file in messages.
TNumberTable ParseNumberTable(std::string_view text, const std::string& name, std::size_t minColumns,
                              std::size_t maxColumns);

}  // namespace fileio
