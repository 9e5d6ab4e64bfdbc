// The reason of a failure as a person may read it: the error's text with addresses cut to their
// host and anything that echoes a request left out (it may carry a token).
#pragma once

#include <QString>
#include <exception>

namespace tolvara {

QString failureReason(std::exception_ptr error);

}  // namespace tolvara
