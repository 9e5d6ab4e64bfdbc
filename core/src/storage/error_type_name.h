// The short type name of a failure, for log lines that say what kind of error occurred
// without quoting its text.
#pragma once

#include <exception>
#include <string>

namespace tolvara {

// The demangled class name without namespaces, e.g. "filesystem_error" or "HttpFailure".
[[nodiscard]] std::string errorTypeName(const std::exception& error);

}  // namespace tolvara
