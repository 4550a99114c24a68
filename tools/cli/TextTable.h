#pragma once

#include <string>
#include <vector>

namespace dravik::cli {

// Prints rows of UTF-8 cells on standard output, each column as wide as its widest cell and two
// spaces between columns; the last column is not padded.
void PrintTable(const std::vector<std::vector<std::string>>& rows);

} // namespace dravik::cli
