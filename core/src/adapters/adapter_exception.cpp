#include "adapters/adapter_exception.h"

#include <utility>

namespace tolvara {

AdapterException::AdapterException(PublishError error)
    : std::runtime_error(error.message), error_(std::move(error)) {}

ConnectException::ConnectException(std::string message, std::optional<std::string> field)
    : std::runtime_error(message), message_(std::move(message)), field_(std::move(field)) {}

}  // namespace tolvara
