// The reason of a failure as a person may read it: the error's text with web addresses cut to
// their host, network addresses and ports left out, and anything that echoes a request left out
// (it may carry a token).
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace tolvara {

QString failureReason(std::exception_ptr error);
// The same cleaning for a text that came with a failure (a network's answer, a stored reason).
QString cleanFailureText(const std::string& text);

}  // namespace tolvara
