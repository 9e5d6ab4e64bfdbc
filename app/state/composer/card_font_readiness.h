// Whether a card's own font is ready on this device, as the composer's previews ask while they
// rebuild. The first ask for a font starts loading it off the UI thread and answers "not known";
// the answer arrives with `changed`. A font registered later (downloaded or imported) is asked
// again, so a card that said its font is missing takes it back once it is there.
#pragma once

#include <QObject>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "util/json.h"

namespace tolvara {

class CardFontReadiness : public QObject {
  Q_OBJECT

 public:
  explicit CardFontReadiness(std::filesystem::path dataDir, QObject* parent = nullptr);

  // True when the font is registered, false when it could not be loaded here, none while it
  // loads. A reference that names no font is not ready.
  [[nodiscard]] std::optional<bool> ready(const Json& font);

 Q_SIGNALS:
  void changed();

 private:
  std::filesystem::path dataDir_;
  // By load key; none while loading.
  std::map<std::string, std::optional<bool>> known_;
};

}  // namespace tolvara
