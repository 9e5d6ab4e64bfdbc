// The core's texts are UTF-8 std::strings and the interface's are QStrings: the one conversion
// the screens and the media make everywhere, under one short name.
#pragma once

#include <QString>
#include <string>

namespace tolvara {

[[nodiscard]] inline QString qText(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace tolvara
