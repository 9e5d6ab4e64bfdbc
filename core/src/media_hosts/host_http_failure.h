// The sentences that explain a failed HTTP answer of a media host to the user, and the pieces
// they are made of: the status reason, a short body snippet, the title of an error page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/tolvara_response.h"

namespace tolvara {

struct HostFailureOptions {
  std::string action = "store the file";  // follows "couldn't" / "refused to"
  std::optional<std::string> detail{};    // replaces the body snippet
  std::optional<std::string> side{};      // whose problem a 5xx is; the host's by default
};

// One finished sentence for an answer outside 200-299, naming the host and what to do next.
std::string hostHttpFailure(const std::string& hostName, const TolvaraResponse& response,
                            const HostFailureOptions& options = {});

// The error page's own reason (its title without the status number), else the standard reason
// of the status; none for statuses the table does not know.
std::optional<std::string> statusReason(const TolvaraResponse& response);
// The trimmed body, or the title of an HTML body ("an error page" without one), clipped.
std::string bodySnippet(const TolvaraResponse& response);
std::optional<std::string> htmlTitle(std::string_view text);
std::string decodeHtmlEntities(std::string_view text);
bool looksLikeHtml(std::string_view text);
// Texts of up to 200 characters unchanged; longer ones cut to 200 and "…".
std::string clipText(std::string_view text);

}  // namespace tolvara
