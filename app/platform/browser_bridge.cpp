#include "platform/browser_bridge.h"

#include "platform/bridge_server.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "util/whitespace.h"

namespace tolvara {

BrowserFillReport readBrowserFillReport(const Json& body, const BrowserFillReportContext& context) {
  const auto textOf = [&body](const char* key) -> std::optional<std::string> {
    if (!body.is_object()) return std::nullopt;
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  const auto status = enumFromName<BrowserFillStatus>(textOf("status").value_or(""));
  if (!status) return {.error = "status must be filled, partial or failed."};

  BrowserFillResult result;
  result.jobId = context.jobId;
  if (!context.host.empty()) result.page = context.host;
  result.status = *status;
  result.text = body.contains("text") && body["text"].is_boolean() && body["text"].get<bool>();
  if (const auto& media = body.contains("media") ? body["media"] : Json(); media.is_number()) {
    const double count = media.get<double>();
    result.media = static_cast<int>(std::clamp(std::trunc(count), 0.0, 999.0));
  }
  if (auto message = textOf("message")) {
    QString text = QString::fromStdString(trimSpace(*message));
    if (text.size() > 300) {
      int cut = 300;
      if (text.at(cut - 1).isHighSurrogate()) --cut;  // never split a character in two
      text = text.left(cut).trimmed() + QStringLiteral("\u2026");
    }
    if (!text.isEmpty()) result.message = text.toStdString();
  }
  result.posted = enumFromName<BrowserPostState>(textOf("posted").value_or(""))
                      .value_or(BrowserPostState::none);
  // Only a job that allowed it may report that the extension pressed Post itself.
  if (result.posted == BrowserPostState::pressed && !context.quickPost && !context.autoPost) {
    result.posted = BrowserPostState::none;
  }
  if (context.autoPost) {
    std::optional<BrowserAutomaticState> reported;
    const std::string automatic = textOf("automatic").value_or("");
    if (automatic == "countdown" || automatic == "stopped" || automatic == "manual") {
      reported = enumFromName<BrowserAutomaticState>(automatic);
    }
    const std::string page = trimSpace(textOf("page").value_or(""));
    if (!isBrowserPageId(page)) {
      result.automatic = reported.value_or(BrowserAutomaticState::none);
    } else if (page != context.claimedPage) {
      result.automatic = BrowserAutomaticState::otherPage;
    } else {
      result.automatic = reported.value_or(BrowserAutomaticState::manual);
    }
  }
  return {.result = std::move(result)};
}

std::shared_ptr<BrowserBridge> createBrowserBridge(std::shared_ptr<SecretStore> secrets,
                                                   const std::filesystem::path& mediaFolder,
                                                   bool demo) {
  if (demo) return std::make_shared<InertBrowserBridge>();
  return std::make_shared<IoBrowserBridge>(std::move(secrets), mediaFolder);
}

}  // namespace tolvara
