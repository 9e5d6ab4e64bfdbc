// How the sign-in widgets move the app to another location: the router's `go`, handed in.
#pragma once

#include <QString>
#include <functional>

namespace tolvara {

using Navigate = std::function<void(const QString& location)>;

}  // namespace tolvara
