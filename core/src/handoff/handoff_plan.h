// Instructions for posting by hand where there is no API: page or app to open, text to paste,
// files to attach, steps. Adapters write plans; the engine, the hand-off screen and the
// browser bridge only read them, so keep them plain data.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/media_attachment.h"
#include "util/enum_names.h"

namespace tolvara {

// webIntent: a URL that pre-fills the network's composer; shareSheet: the desktop's share
// sheet, media included; manual: the user copies and pastes everything.
enum class HandoffMethod { webIntent, shareSheet, manual };

template <>
struct EnumTraits<HandoffMethod> {
  static constexpr std::array<std::string_view, 3> names{"webIntent", "shareSheet", "manual"};
};

// A copy button's worth of text with its label ("Title", "Tags").
struct HandoffSnippet {
  std::string label{};
  std::string text{};

  bool operator==(const HandoffSnippet&) const = default;
};

struct HandoffPlan {
  std::string platformId{};
  std::string steps{};  // numbered Markdown list, button names in bold
  std::optional<std::string> intentUri{};
  std::optional<std::string> text{};
  std::optional<std::string> html{};  // for editors that take pasted HTML
  std::optional<std::string> clipboardText{};
  std::vector<MediaAttachment> media{};     // to attach, in order
  std::optional<std::string> appPackage{};  // "com.whatsapp"
  std::optional<std::string> appScheme{};   // "whatsapp://"
  std::optional<std::string> webAddress{};  // the page to open on a computer
  HandoffMethod method = HandoffMethod::manual;
  std::optional<std::string> note{};  // the limits of the network's hand-off
  std::vector<HandoffSnippet> snippets{};
  std::optional<std::string> desktopUri{};    // only if the desktop needs another address
  std::optional<std::string> desktopSteps{};  // only if the desktop steps differ

  bool operator==(const HandoffPlan&) const = default;

  struct Changes {
    std::optional<std::string> steps{};
  };
  [[nodiscard]] HandoffPlan copyWith(const Changes& changes) const;

  [[nodiscard]] bool hasMedia() const { return !media.empty(); }
};

// "1. " + the first step, "2. " + the second, ... one per line: the plan's steps text.
[[nodiscard]] std::string numberedSteps(const std::vector<std::string>& steps);

}  // namespace tolvara
