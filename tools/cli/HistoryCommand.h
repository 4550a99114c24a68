#pragma once

#include <string>

namespace dravik::cli {

// Lists the configurations kept in folder, newest first, on standard output: a table, or with
// json a JSON array of objects. An empty history is a table of headings alone, with a note on
// standard error, or "[]". Gives the exit status.
int ListKeptConfigurations(const std::string& folder, bool json);

} // namespace dravik::cli
