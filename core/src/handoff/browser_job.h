// The hand-off job the companion browser extension fetches from the local bridge: what it fills
// into a network's web composer, the pages it may fill, and the JSON it reads.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "handoff/handoff_plan.h"
#include "model/artwork_details.h"
#include "model/media_attachment.h"
#include "model/post_poll.h"
#include "model/post_variant.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

// The bridge's ports, tried in this order: the usual ones, then a fallback range for machines
// where something else holds the first.
inline constexpr std::array<int, 16> kBrowserBridgePorts{52772, 52773, 52774, 52775, 52776, 52777,
                                                         52778, 52779, 41772, 41773, 41774, 41775,
                                                         41776, 41777, 41778, 41779};
[[nodiscard]] bool isFallbackPort(int port);
// "52772 to 52779 and 41772 to 41779": runs of consecutive ports, for messages.
[[nodiscard]] std::string describePorts(const std::vector<int>& ports);

// A browser paired with the bridge. The token is its bearer secret: it lives in the secret
// store only and never in logs.
struct PairedBrowser {
  std::string label{};
  std::string token{};
  Timestamp createdAt{};
  Timestamp lastSeen{};
  std::optional<std::string> app{};      // the browser program it runs in
  std::optional<std::string> appName{};  // that program's name

  bool operator==(const PairedBrowser&) const = default;
};

// A web browser found on this computer: where to launch it and what it is called.
struct InstalledBrowser {
  std::string path{};
  std::string name{};

  bool operator==(const InstalledBrowser&) const = default;
};

// One file of a job the extension may download; `read` gives its bytes (it may block).
struct BrowserJobMedia {
  std::string name{};
  std::string mimeType{};
  std::int64_t size = 0;
  bool video = false;
  std::function<std::string()> read{};
};

// What a job tells the extension beside the text: thread parts, description, tags, poll and
// artwork options.
struct BrowserJobDetails {
  std::vector<std::string> parts{};
  std::optional<std::string> description{};
  std::vector<std::string> tags{};
  std::optional<PostPoll> poll{};
  std::optional<ArtworkDetails> artwork{};

  [[nodiscard]] static BrowserJobDetails fromVariant(const PostVariant& variant);
};

struct BrowserJob {
  std::string id{};
  std::string platformId{};
  std::string platformName{};
  std::optional<std::string> url{};
  std::vector<std::string> hosts{};
  std::string text{};
  std::optional<std::string> title{};
  std::vector<HandoffSnippet> snippets{};
  std::vector<BrowserJobMedia> media{};
  std::optional<std::vector<std::string>> steps{};
  bool quickPost = false;
  bool autoPost = false;
  BrowserJobDetails details{};
  std::optional<std::string> program{};  // the browser program to prefer; never sent
  Timestamp createdAt{};
  Timestamp expiresAt{};

  // Whether the job may be filled on a page of this host.
  [[nodiscard]] bool matchesHost(const std::string& host) const;
  // Whether a browser running in `app` is the one this job was opened in.
  [[nodiscard]] bool prefers(const std::optional<std::string>& app) const;
  [[nodiscard]] bool isExpiredAt(Timestamp time) const { return !(time < expiresAt); }
  [[nodiscard]] Json toJson() const;
};

// "j_" and 16 lower-case hex digits from the secure random source.
[[nodiscard]] std::string newBrowserJobId();

// One downloadable file per attachment, in order, read through `read`.
[[nodiscard]] std::vector<BrowserJobMedia> browserJobMedia(
    const std::vector<MediaAttachment>& attachments,
    const std::function<std::string(const MediaAttachment&)>& read);
// The name the extension saves an attachment under.
[[nodiscard]] std::string browserJobFileName(const MediaAttachment& attachment);
// A plan's numbered steps text as a list, numbers removed; nothing when there are none.
[[nodiscard]] std::optional<std::vector<std::string>> browserJobSteps(const std::string& steps);

// Whether a page names itself with a usable id: 8 to 64 letters, digits, "_" or "-".
[[nodiscard]] bool isBrowserPageId(const std::string& page);
// A host (or the host of an address) trimmed, lower-cased and without a leading "www.".
[[nodiscard]] std::string bareHost(const std::string& addressOrHost);
// Where the extension may act for this page: its own host plus the network's sibling hosts
// (a network's sign-in or editor often lives on another host).
[[nodiscard]] std::vector<std::string> browserJobHosts(const std::optional<std::string>& page,
                                                       const std::string& platformId);
// Whether the extension fills pages at this address (the hosts its page scripts run on).
[[nodiscard]] bool extensionFillsPage(const std::string& page, const std::string& platformId);

// "chrome", "firefox", "edge", ...: which browser a name or label stands for.
[[nodiscard]] std::string browserFamily(const std::string& name);
// The first installed browser of the same family as the label.
[[nodiscard]] std::optional<InstalledBrowser> guessInstalledBrowser(
    const std::vector<InstalledBrowser>& installed, const std::string& label);

}  // namespace tolvara
