#include "state/account_connection.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <date/date.h>
#include <fmt/format.h>

#include "adapters/adapter_registry.h"
#include "adapters/platform_adapter.h"
#include "adapters/subscription_plans.h"
#include "platform/app_storage.h"
#include "publish/sign_in_status_secret_store.h"
#include "publish/sign_in_warnings.h"
#include "state/demo_workspace.h"
#include "storage/secret_store.h"
#include "util/joined.h"
#include "util/number_text.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// ---- Small text helpers ---------------------------------------------------------------------

std::string connectionLower(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
      .toLower()
      .toStdString();
}

std::string withoutOptionalRemark(const std::string& label) {
  static const QRegularExpression remark(
      R"(\s*\((?:[^()]*\b(?:optional|advanced|if|only|instead)\b[^()]*)\)\s*$)");
  QString text = QString::fromStdString(label);
  text.replace(remark, QString());
  return trimSpace(text.toStdString());
}

// The table of the keychain keys whose names we know, in display order.
struct KnownKeyName {
  const char* key;
  const char* name;
};
constexpr std::array<KnownKeyName, 20> kKnownKeyNames{{
    {"access_token", "Access token"},
    {"jwt", "Access token"},
    {"token", "Access token"},
    {"refresh_token", "Refresh token"},
    {"oauth1_consumer_key", "Consumer key (API key)"},
    {"oauth1_consumer_secret", "Consumer secret (API key secret)"},
    {"oauth1_token", "OAuth 1.0a access token"},
    {"oauth1_token_secret", "OAuth 1.0a access token secret"},
    {"client_id", "Client ID"},
    {"client_secret", "Client secret"},
    {"app_secret", "App secret"},
    {"consumer_secret", "Consumer secret"},
    {"app_password", "App password"},
    {"admin_api_key", "Admin API key"},
    {"bot_token", "Bot token"},
    {"webhook_url", "Webhook URL"},
    {"user_access_token", "User access token"},
    {"privateKey", "Private key"},
    {"password", "Password"},
    {"sid", "Session"},
}};

const char* knownKeyName(const std::string& key) {
  for (const auto& entry : kKnownKeyNames) {
    if (key == entry.key) return entry.name;
  }
  return nullptr;
}

// Position of a name in the table; names not in it come after all of them.
std::size_t knownNameRank(const std::string& name) {
  std::size_t rank = 0;
  std::vector<std::string> seen;
  for (const auto& entry : kKnownKeyNames) {
    if (std::find(seen.begin(), seen.end(), entry.name) != seen.end()) continue;
    if (name == entry.name) return rank;
    seen.emplace_back(entry.name);
    ++rank;
  }
  return rank + 1;
}

// ---- Secret parts -----------------------------------------------------------------------------

bool isDiscordWebHost(const std::string& host) {
  static const std::array<std::string_view, 6> hosts{"discord.com",        "discordapp.com",
                                                     "ptb.discord.com",    "canary.discord.com",
                                                     "ptb.discordapp.com", "canary.discordapp.com"};
  return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

bool isDiscordPublicSegment(std::string_view segment) {
  return segment == "api" || segment == "v9" || segment == "v10" || segment == "webhooks";
}

std::vector<std::string> splitOn(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    pieces.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return pieces;
}

std::string valueOfPair(const std::string& pair) {
  const std::size_t equals = pair.find('=');
  return equals == std::string::npos ? pair : pair.substr(equals + 1);
}

// ---- Config values ----------------------------------------------------------------------------

enum class DetailGroup { place, app, target, identity, option, method };

struct ConfigLabel {
  const char* key;
  const char* label;
  DetailGroup group;
  std::vector<std::string> onlyFor{};
  std::map<std::string, std::string> words{};
};

const std::vector<ConfigLabel>& configLabels() {
  static const std::vector<ConfigLabel> labels{
      {"pds", "PDS (data server)", DetailGroup::place},
      {"software",
       "Server software",
       DetailGroup::place,
       {},
       {{"mastodon", "Mastodon"},
        {"pleroma", "Pleroma"},
        {"akkoma", "Akkoma"},
        {"gotosocial", "GoToSocial"},
        {"friendica", "Friendica"},
        {"pixelfed", "Pixelfed"},
        {"mitra", "Mitra"},
        {"hometown", "Hometown"},
        {"glitchsoc", "glitch-soc"},
        {"iceshrimp", "Iceshrimp"},
        {"sharkey", "Sharkey"},
        {"misskey", "Misskey"},
        {"firefish", "Firefish"},
        {"takahe", "Takah\u0113"},
        {"snac", "snac"},
        {"wildebeest", "Wildebeest"},
        {"bonfire", "Bonfire"},
        {"honk", "honk"}}},
      {"base", "Forem community", DetailGroup::place, {"devto"}},
      {"micropubEndpoint", "Micropub endpoint", DetailGroup::place},
      {"mediaEndpoint", "Media endpoint", DetailGroup::place},
      {"siteName", "Site name", DetailGroup::place},
      {"siteTitle", "Site name", DetailGroup::place},
      {"clientId", "Client ID", DetailGroup::app},
      {"clientKey", "Client key", DetailGroup::app},
      {"appId", "App ID", DetailGroup::app},
      {"redirectUri", "Redirect URI", DetailGroup::app},
      {"page_name", "Page", DetailGroup::target},
      {"boardName", "Board", DetailGroup::target},
      {"blogName", "Blog", DetailGroup::target},
      {"blogUrl", "Blog address", DetailGroup::target},
      {"userName", "Tumblr user", DetailGroup::identity, {"tumblr"}},
      {"collectionTitle", "Blog", DetailGroup::target},
      {"collectionUrl", "Blog address", DetailGroup::target},
      {"publicationTitle", "Blog", DetailGroup::target},
      {"publicationUrl", "Blog address", DetailGroup::target},
      {"alias", "Blog alias", DetailGroup::target, {"writefreely"}},
      {"channelName", "Channel", DetailGroup::target},
      {"channelId", "Channel ID", DetailGroup::target, {"youtube", "odysee"}},
      {"defaultSubreddit", "Default subreddit", DetailGroup::target},
      {"chatTitle", "Channel or group", DetailGroup::target},
      {"webhookName", "Webhook", DetailGroup::target},
      {"botUsername", "Bot", DetailGroup::identity},
      {"npub", "Public key (npub)", DetailGroup::identity},
      {"did", "Account ID (DID)", DetailGroup::identity},
      {"user_name", "Signed in as", DetailGroup::identity, {"facebook"}},
      {"user_id", "User ID", DetailGroup::identity, {"threads"}},
      {"igUserId", "Instagram user ID", DetailGroup::identity},
      {"accountType", "Account type", DetailGroup::identity, {"instagram"}},
      {"userId", "User ID", DetailGroup::identity, {"deviantart"}},
      {"canUploadShot", "May upload shots", DetailGroup::identity, {"dribbble"}},
      {"userNsid", "Flickr user ID (NSID)", DetailGroup::identity, {"flickr"}},
      {"username", "Flickr user name", DetailGroup::identity, {"flickr"}},
      {"username", "Inkbunny user name", DetailGroup::identity, {"inkbunny"}},
      {"userId", "Inkbunny user ID", DetailGroup::identity, {"inkbunny"}},
      {"anonymous", "Posts anonymously", DetailGroup::option, {"writefreely"}},
  };
  return labels;
}

const char* signInMethodWords(const std::string& value) {
  static const std::array<std::pair<const char*, const char*>, 9> words{{
      {"oauth2", "Browser sign-in (OAuth 2.0)"},
      {"oauth1", "OAuth 1.0a keys"},
      {"oauth", "Browser sign-in"},
      {"dashboard", "Access token pasted from the developer dashboard"},
      {"pasted", "Access token pasted from the developer dashboard"},
      {"token", "Access token"},
      {"password", "Password"},
      {"miauth", "Browser sign-in (MiAuth)"},
      {"indieauth", "Browser sign-in (IndieAuth)"},
  }};
  for (const auto& [key, text] : words) {
    if (value == key) return text;
  }
  return nullptr;
}

bool showsRedirect(const std::string& platformId) {
  static const std::array<std::string_view, 13> networks{
      "x",         "tumblr", "threads",    "instagram", "facebook", "linkedin", "reddit",
      "pinterest", "tiktok", "deviantart", "dribbble",  "flickr",   "youtube"};
  return std::find(networks.begin(), networks.end(), platformId) != networks.end();
}

bool isRedirectKey(const std::string& key) {
  return key == "redirectUri" || key == "redirect_uri";
}

DetailGroup fieldGroup(const ConnectField& field) {
  const std::string key = connectionLower(field.key);
  for (const char* part : {"redirect", "client", "consumer", "app_id"}) {
    if (key.find(part) != std::string::npos) return DetailGroup::app;
  }
  if (key == "appid" || key == "apiversion" || key == "scopes" || key == "apikey") {
    return DetailGroup::app;
  }
  if (field.kind == FieldKind::url || field.kind == FieldKind::multiline) return DetailGroup::place;
  if (field.kind == FieldKind::select || field.kind == FieldKind::boolean ||
      field.kind == FieldKind::number || key == "bid") {
    return DetailGroup::option;
  }
  for (const char* identity :
       {"username", "handle", "identifier", "user_id", "label", "displayname", "display_name"}) {
    if (key == identity) return DetailGroup::identity;
  }
  return DetailGroup::target;
}

std::string printedScalar(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) return shortestDoubleText(value.get<double>());
  return value.dump();
}

std::optional<std::string> formatValue(const Json* value, const ConnectField* field,
                                       const std::map<std::string, std::string>* words) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>() ? "Yes" : "No";
  if (value->is_number()) return printedScalar(*value);
  if (value->is_string()) {
    std::string text = trimSpace(value->get<std::string>());
    if (text.empty()) return std::nullopt;
    if (field && field->kind == FieldKind::boolean) {
      if (text == "true") return "Yes";
      if (text == "false") return "No";
    }
    if (field && field->kind == FieldKind::select) text = connectionChoiceLabel(text);
    if (words) {
      if (auto word = words->find(connectionLower(text)); word != words->end()) return word->second;
    }
    return text;
  }
  if (value->is_array()) {
    if (value->empty()) return std::nullopt;
    std::vector<std::string> items;
    for (const auto& item : *value) {
      if (!item.is_string() && !item.is_number()) return std::nullopt;
      std::string text = trimSpace(printedScalar(item));
      if (!text.empty()) items.push_back(std::move(text));
    }
    if (items.empty()) return std::nullopt;
    return joined(items, field && field->kind == FieldKind::multiline ? "\n" : ", ");
  }
  return std::nullopt;
}

std::optional<std::string> listRule(const std::string& key, std::optional<std::string> value) {
  if (!value || key != "scopes") return value;
  std::vector<std::string> pieces;
  for (const auto& piece : splitOn(*value, ',')) {
    std::string text = trimSpace(piece);
    if (!text.empty()) pieces.push_back(std::move(text));
  }
  return joined(pieces, ", ");
}

std::string withoutHandlePrefix(std::string text) {
  if (text.starts_with("@")) return text.substr(1);
  if (text.starts_with("u/")) return text.substr(2);
  return text;
}

const Json* configMember(const ConnectedAccount& account, const std::string& key) {
  if (!account.config.is_object()) return nullptr;
  auto it = account.config.find(key);
  return it == account.config.end() ? nullptr : &*it;
}

std::optional<std::string> trimmedConfigText(const ConnectedAccount& account, const char* key) {
  const Json* value = configMember(account, key);
  if (!value || !value->is_string()) return std::nullopt;
  std::string text = trimSpace(value->get<std::string>());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> matrixRoom(const ConnectedAccount& account) {
  const auto name = trimmedConfigText(account, "roomName");
  const auto alias = trimmedConfigText(account, "roomAlias");
  if (name && alias) return *name + " (" + *alias + ")";
  if (name) return name;
  if (alias) return alias;
  return trimmedConfigText(account, "roomId");
}

const PlatformAdapter* unwrapDemo(const PlatformAdapter* adapter) {
  if (const auto* demo = dynamic_cast<const DemoAdapter*>(adapter)) return demo->real().get();
  return adapter;
}

bool isDemoAccount(const ConnectedAccount& account) {
  const Json* demo = configMember(account, "demo");
  return demo && demo->is_boolean() && demo->get<bool>();
}

std::string paddedYear(int year) {
  return fmt::format("{:04}", year);
}

std::string idleDays(std::chrono::seconds lifetime) {
  return std::to_string(lifetime.count() / 86'400);
}

// The keychain map of one account, or why it could not be had in time.
struct KeychainRead {
  std::optional<ConnectionSecrets> secrets;
  bool failed = false;
  bool timedOut = false;
};

// The read runs on a thread of its own so that a keychain that hangs cannot hold up the copy;
// such a thread is left to finish (or not) on its own, keeping the store alive.
KeychainRead readWithin(const std::shared_ptr<SecretStore>& store, const std::string& id,
                        std::chrono::milliseconds wait) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool failed = false;
    std::optional<ConnectionSecrets> secrets;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, store, id] {
    std::optional<ConnectionSecrets> secrets;
    bool failed = false;
    try {
      if (auto stored = store->read(id))
        secrets = ConnectionSecrets(stored->begin(), stored->end());
    } catch (...) {
      failed = true;
    }
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->failed = failed;
    shared->secrets = std::move(secrets);
    shared->done.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  if (!shared->done.wait_for(lock, wait, [&] { return shared->finished; })) {
    return {.secrets = std::nullopt, .failed = true, .timedOut = true};
  }
  return {.secrets = shared->secrets, .failed = shared->failed, .timedOut = false};
}

std::shared_ptr<SecretStore> keychainBeneath(std::shared_ptr<SecretStore> store) {
  for (int level = 0; level < 2; ++level) {
    const auto* recorder = dynamic_cast<const SignInStatusSecretStore*>(store.get());
    if (!recorder) break;
    store = recorder->inner();
  }
  return store;
}

}  // namespace

// ---- ConnectionDetail and SecretGuard -----------------------------------------------------------

std::string ConnectionDetail::printed() const {
  return label + ": " + value;
}

bool SecretGuard::isBookkeeping(const std::string& key) {
  static const std::array<std::string_view, 11> bookkeeping{"expires_at",
                                                            "token_type",
                                                            "scope",
                                                            "refresh_expires_at",
                                                            "token_issued_at",
                                                            "refreshed_at",
                                                            "user_token_expires_at",
                                                            "open_id",
                                                            "expires_at_source",
                                                            "refresh_expires_source",
                                                            "last_renewed_at"};
  return std::find(bookkeeping.begin(), bookkeeping.end(), key) != bookkeeping.end();
}

SecretGuard::SecretGuard(const ConnectionSecrets& secrets) {
  std::set<std::string> parts;
  for (const auto& [key, raw] : secrets) {
    if (isBookkeeping(key)) continue;
    const std::string value = trimSpace(raw);
    if (value.empty()) continue;
    keys_.insert(value);
    if (const std::string decoded = percentDecode(value, false); decoded != value) {
      keys_.insert(decoded);
    }
    for (auto& part : secretParts(value)) {
      // A key stored percent-encoded may be shown decoded, and the other way round.
      const std::string decoded = percentDecode(part, false);
      parts.insert(std::move(part));
      parts.insert(decoded);
    }
  }
  for (const auto& part : parts) {
    const std::u32string characters = toUtf32(part);
    if (characters.empty()) continue;
    if (characters.size() < 4) {
      shortParts_.push_back(characters);
      continue;
    }
    for (std::size_t i = 0; i + 4 <= characters.size(); ++i) {
      fragments_.insert(characters.substr(i, 4));
    }
  }
}

bool SecretGuard::isKey(std::string_view text) const {
  const std::string trimmed = trimSpace(text);
  if (trimmed.empty()) return false;
  return keys_.contains(trimmed) || keys_.contains(percentDecode(trimmed, false)) ||
         keys_.contains(percentDecode(trimmed, true));
}

bool SecretGuard::reveals(std::string_view text) const {
  if (isKey(text)) return true;
  const std::string raw(text);
  for (const std::string& form : {raw, percentDecode(raw, false), percentDecode(raw, true)}) {
    const std::u32string characters = toUtf32(form);
    for (std::size_t i = 0; i + 4 <= characters.size(); ++i) {
      if (fragments_.contains(characters.substr(i, 4))) return true;
    }
    // A key too short for a run of 4 still shows when the text holds all of it.
    for (const auto& part : shortParts_) {
      if (characters.find(part) != std::u32string::npos) return true;
    }
  }
  return false;
}

std::vector<std::string> SecretGuard::secretParts(std::string_view value) {
  std::vector<std::string> parts;
  auto add = [&parts](std::string part) {
    if (part.empty()) return;
    if (std::find(parts.begin(), parts.end(), part) == parts.end())
      parts.push_back(std::move(part));
  };
  const auto url = Url::parse(value);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) {
    add(std::string(value));
    return parts;
  }
  const bool discord = isDiscordWebHost(url->host);
  if (!discord) add(url->host);
  add(url->userInfo);

  std::vector<std::string> rawSegments;
  for (auto& piece : splitOn(url->path, '/')) {
    if (!piece.empty()) rawSegments.push_back(std::move(piece));
  }
  std::size_t firstSecret = 0;
  if (discord) {
    while (firstSecret < rawSegments.size() && isDiscordPublicSegment(rawSegments[firstSecret])) {
      ++firstSecret;
    }
  }
  for (std::size_t i = firstSecret; i < rawSegments.size(); ++i) {
    add(percentDecode(rawSegments[i], false));
    add(rawSegments[i]);
  }
  if (url->query) {
    const std::string& query = *url->query;
    for (const auto& [name, parameter] : url->queryParameters()) add(parameter);
    if (query.find('=') != std::string::npos) {
      for (const auto& pair : splitOn(query, '&')) add(valueOfPair(pair));
    } else {
      add(query);
      add(percentDecode(query, true));
    }
  }
  if (url->fragment) {
    for (const auto& pair : splitOn(*url->fragment, '&')) add(valueOfPair(pair));
  }
  return parts;
}

// ---- Words ------------------------------------------------------------------------------------

std::string connectionMethodText(PlatformTier tier, const std::string& networkName) {
  switch (tier) {
    case PlatformTier::openApi:
      return "Automatically, through the open " + networkName + " API";
    case PlatformTier::byokApi:
      return "Automatically, through the official " + networkName +
             " API and your own developer app";
    case PlatformTier::handoff:
      return "Hand-off: TOLVARA prepares the post and opens " + networkName + ", you click Post";
    case PlatformTier::webSession:
      return "Through the " + networkName + " website you are signed into (experimental)";
  }
  return {};
}

bool connectionStoresKeys(const ConnectedAccount& account, const PlatformAdapter* adapter) {
  if (account.tier == PlatformTier::handoff) return false;
  adapter = unwrapDemo(adapter);
  if (!adapter) return true;
  bool anySpec = false;
  for (const auto& spec : adapter->connectSpecs()) {
    if (spec.tier != account.tier) continue;
    anySpec = true;
    if (spec.usesBrowser) return true;
    for (const auto& field : spec.fields) {
      if (field.secret) return true;
    }
  }
  return !anySpec;
}

std::string connectionChoiceLabel(const std::string& value) {
  static const std::map<std::string, std::string> words{
      {"markdown", "Markdown"},      {"html", "HTML"},           {"plain", "Plain text"},
      {"publish", "Published"},      {"published", "Published"}, {"draft", "Draft"},
      {"pending", "Pending review"}, {"trial", "Trial"},         {"standard", "Standard"}};
  const std::string trimmed = trimSpace(value);
  if (auto word = words.find(connectionLower(trimmed)); word != words.end()) return word->second;
  return trimmed;
}

std::string humanizeKey(const std::string& key) {
  static const QRegularExpression camel(QStringLiteral("([a-z0-9])([A-Z])"));
  static const QRegularExpression separators(QStringLiteral("[_-]+"));
  QString text = QString::fromStdString(key);
  text.replace(camel, QStringLiteral("\\1 \\2"));
  text.replace(separators, QStringLiteral(" "));
  text = QString::fromStdString(trimSpace(text.toStdString())).toLower();
  if (text.isEmpty()) return key;
  text[0] = text[0].toUpper();
  return text.toStdString();
}

std::vector<std::string> storedKeyLabels(const ConnectionSecrets& secrets,
                                         const PlatformAdapter* adapter) {
  adapter = unwrapDemo(adapter);
  std::map<std::string, std::string> fieldLabels;
  if (adapter) {
    for (const auto& spec : adapter->connectSpecs()) {
      for (const auto& field : spec.fields) {
        if (field.secret) fieldLabels[field.key] = withoutOptionalRemark(field.label);
      }
    }
  }
  std::vector<std::string> names;
  for (const auto& [key, value] : secrets) {
    if (SecretGuard::isBookkeeping(key) || isBlank(value)) continue;
    std::string name;
    if (const char* known = knownKeyName(key)) {
      name = known;
    } else if (auto label = fieldLabels.find(key); label != fieldLabels.end()) {
      name = label->second;
    } else {
      name = humanizeKey(key);
    }
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::size_t ra = knownNameRank(a);
    const std::size_t rb = knownNameRank(b);
    if (ra != rb) return ra < rb;
    return toUtf16(a) < toUtf16(b);
  });
  return names;
}

std::vector<ConnectionDetail> connectionDetails(const ConnectedAccount& account,
                                                const PlatformAdapter* adapter,
                                                const ConnectionSecrets& secrets) {
  adapter = unwrapDemo(adapter);
  const SecretGuard guard(secrets);
  std::optional<std::string> bareHandle;
  std::optional<std::string> localPart;
  if (account.handle) {
    bareHandle = withoutHandlePrefix(connectionLower(trimSpace(*account.handle)));
    const std::size_t at = bareHandle->find_first_of("@:", 1);
    if (at != std::string::npos) localPart = bareHandle->substr(0, at);
  }
  const std::string lowerName = connectionLower(trimSpace(account.displayName));

  struct Added {
    DetailGroup group;
    ConnectionDetail detail;
  };
  std::vector<Added> added;
  auto addDetail = [&](const std::string& label, const std::optional<std::string>& value,
                       DetailGroup group) {
    if (!value) return;
    const std::string reduced = withoutHandlePrefix(connectionLower(trimSpace(*value)));
    if (bareHandle && reduced == *bareHandle) return;
    if (group == DetailGroup::identity && localPart && reduced == *localPart) return;
    if (connectionLower(trimSpace(*value)) == lowerName) return;
    ConnectionDetail detail{.hidden = false, .label = label, .value = *value};
    if (guard.reveals(*value)) {
      detail.hidden = true;
      detail.value = guard.isKey(*value) ? "Not shown: it is one of the stored keys"
                                         : "Not shown: it shares characters with a stored key";
    }
    added.push_back({group, std::move(detail)});
  };

  // Fields of the account's own way of connecting first; the first declaration of a key counts.
  std::vector<ConnectField> fields;
  std::set<std::string> collected;
  if (adapter) {
    const auto specs = adapter->connectSpecs();
    for (const bool own : {true, false}) {
      for (const auto& spec : specs) {
        if ((spec.tier == account.tier) != own) continue;
        for (const auto& field : spec.fields) {
          if (field.secret || collected.contains(field.key)) continue;
          collected.insert(field.key);
          fields.push_back(field);
        }
      }
    }
  }
  const bool redirectShown = showsRedirect(account.platformId);
  for (const auto& field : fields) {
    const Json* value = configMember(account, field.key);
    if (!value) continue;
    if (isRedirectKey(field.key) && !redirectShown) continue;
    const std::string label = withoutOptionalRemark(field.label);
    if (field.key == "subscriptionTier") {
      std::optional<std::string> tier;
      if (adapter) {
        if (auto t = adapter->subscriptionTierOf(account)) tier = t->label;
      }
      addDetail(label, tier, DetailGroup::option);
      continue;
    }
    addDetail(label, listRule(field.key, formatValue(value, &field, nullptr)), fieldGroup(field));
  }
  for (const auto& entry : configLabels()) {
    const std::string key = entry.key;
    if (collected.contains(key)) continue;
    if (isRedirectKey(key) && !redirectShown) continue;
    if (!entry.onlyFor.empty() && std::find(entry.onlyFor.begin(), entry.onlyFor.end(),
                                            account.platformId) == entry.onlyFor.end()) {
      continue;
    }
    const Json* value = configMember(account, key);
    addDetail(entry.label, listRule(key, formatValue(value, nullptr, &entry.words)), entry.group);
  }
  if (account.platformId == "matrix" && !configMember(account, "room")) {
    addDetail("Room", matrixRoom(account), DetailGroup::target);
  }
  for (const char* key : {"authMode", "authMethod", "tokenSource", "token_source"}) {
    if (collected.contains(key)) continue;
    const Json* value = configMember(account, key);
    if (!value || value->is_null()) continue;
    if (const char* words = signInMethodWords(trimSpace(printedScalar(*value)))) {
      addDetail("Sign-in method", std::string(words), DetailGroup::method);
      break;
    }
  }
  std::stable_sort(added.begin(), added.end(),
                   [](const Added& a, const Added& b) { return a.group < b.group; });
  std::vector<ConnectionDetail> details;
  for (auto& entry : added) details.push_back(std::move(entry.detail));
  return details;
}

AccountConnection describeAccountConnection(const ConnectedAccount& account,
                                            const PlatformAdapter* adapter, Timestamp now,
                                            const DescribeConnectionOptions& options) {
  AccountConnection connection;
  connection.networkName = adapter ? adapter->descriptor().displayName : account.platformId;
  adapter = unwrapDemo(adapter);
  connection.storesKeys = connectionStoresKeys(account, adapter);
  connection.method = connectionMethodText(account.tier, connection.networkName);
  if (!options.keysUnreadable) {
    connection.details = connectionDetails(account, adapter, options.secrets);
    connection.keyLabels = storedKeyLabels(options.secrets, adapter);
  }
  if (!options.keysUnreadable && !options.secrets.empty() && adapter) {
    const SignInPolicy policy = adapter->signInPolicyFor(account);
    if (policy.known) {
      connection.signIn = deriveSignInLifetime(policy, options.secrets, now, options.serverRead);
    }
  }
  if (!connection.storesKeys) {
    if (account.tier == PlatformTier::handoff) {
      connection.noKeysReason = "hand-off opens the app or website, where you are signed in";
    } else if (account.platformId == "odysee") {
      connection.noKeysReason = "it posts through the LBRY app on this device";
    } else {
      connection.noKeysReason = "this way of posting uses no keys";
    }
  }
  connection.connectedAt = account.createdAt;
  connection.rotatesRefreshTokens = account.tier != PlatformTier::handoff && adapter &&
                                    adapter->rotatesRefreshTokensFor(account).value_or(false);
  connection.isDemo = isDemoAccount(account);
  connection.keysUnreadable = options.keysUnreadable;
  return connection;
}

std::string storedKeysLine(const AccountConnection& connection, KeysTravel travel) {
  if (connection.keysUnreadable) return "Could not be read on this device";
  if (!connection.keyLabels.empty()) {
    const char* where = travel == KeysTravel::synced           ? "Synced"
                        : travel == KeysTravel::syncNotWorking ? "Sync is not working"
                                                               : "Only on this device";
    return joined(connection.keyLabels, ", ") + " (" + where + ")";
  }
  if (connection.isDemo) return "None (demo account)";
  if (connection.keysMissing()) return "None stored on this device";
  return "None needed";
}

std::string noStoredKeysText(const AccountConnection& connection) {
  if (connection.keysUnreadable) return "Could not read this account's keys on this device.";
  if (connection.isDemo) return "None: this is a demo account.";
  if (connection.keysMissing()) {
    return "None stored on this device. Reconnect the account here, or bring its keys over with "
           "Sync or Move to another device.";
  }
  return "None needed: " + connection.noKeysReason.value_or("this way of posting uses no keys") +
         ".";
}

std::string signInText(const SignInLifetime& l, const ConnectionDateFormat& format) {
  const std::string s = l.note ? " " + *l.note : std::string();
  if (!l.end) {
    if (l.state == SignInState::renews && l.usesCredential) {
      return "Renews automatically while the app password is valid.";
    }
    if (l.state == SignInState::renews) {
      if (l.idleLifetime) {
        return "Renews when TOLVARA posts. It ends if nothing renews it for about " +
               idleDays(*l.idleLifetime) + " days." + s;
      }
      return "Renews when TOLVARA posts. No end date is known." + s;
    }
    if (l.renewsItself && l.idleLifetime) {
      return "Ends within " + idleDays(*l.idleLifetime) +
             " days of its last renewal. The date shows after TOLVARA first renews it." + s;
    }
    switch (l.limit) {
      case SignInLimit::none:
        return l.note ? "No end date." + s : "No end date. Ends only if revoked.";
      case SignInLimit::date:
        return "No date is known yet." + s;
      case SignInLimit::idleUnknown:
        return "Ends after idle time." + s;
      case SignInLimit::undocumented:
        return "No published end date." + s;
    }
    return "No published end date." + s;
  }
  const std::string date = format(*l.end);
  const std::string latest = l.earlyRevocationPossible ? " at the latest" : "";
  const std::string w = std::string(l.about ? "about" : "on") + " " + date + latest;
  if (l.state == SignInState::renewsUntil && l.about) {
    return "Renews when TOLVARA posts. Unused, it ends " + w + "." + s;
  }
  if (l.state == SignInState::renewsUntil) {
    return "Renews when TOLVARA posts, until " + date + latest + ", then needs reconnecting." + s;
  }
  if (l.state == SignInState::renewsWhenUsed) {
    return "Renews when TOLVARA posts with it. Unused, it ends " + w + "." + s;
  }
  if (l.state == SignInState::ended && l.about) {
    return "It probably ended about " + date + ". If a post is refused, reconnect it." + s;
  }
  if (l.state == SignInState::ended) return "Ended on " + date + ". Needs reconnecting." + s;
  return "Ends " + w + ", then needs reconnecting." + s;
}

std::string connectionAccountName(const ConnectedAccount& account) {
  const std::string name = trimSpace(account.displayName);
  const std::string handle = account.handle ? trimSpace(*account.handle) : std::string();
  if (handle.empty()) return name;
  const std::string lowerHandle = connectionLower(handle);
  if (connectionLower(name).find(lowerHandle) != std::string::npos) return name;
  static const QRegularExpression remark(QStringLiteral(R"(^(.*\S)\s*\(([^()]+)\)$)"),
                                         QRegularExpression::UseUnicodePropertiesOption |
                                             QRegularExpression::DotMatchesEverythingOption);
  const auto match = remark.match(QString::fromStdString(name));
  if (match.hasMatch()) {
    const std::string said = connectionLower(trimSpace(match.captured(2).toStdString()));
    if (lowerHandle.find(said) != std::string::npos) {
      return match.captured(1).toStdString() + " (" + handle + ")";
    }
  }
  return name + " (" + handle + ")";
}

std::string connectionSetupText(const ConnectedAccount& account,
                                const AccountConnection& connection, KeysTravel travel) {
  std::vector<std::string> lines;
  lines.push_back(connection.networkName + ": " + connectionAccountName(account));
  lines.push_back("How it posts: " + connection.method);
  for (const auto& detail : connection.details) {
    std::string value;
    for (const char c : detail.value) {
      if (c == '\n') {
        value += ", ";
      } else {
        value.push_back(c);
      }
    }
    lines.push_back(detail.label + ": " + value);
  }
  if (connection.signIn) {
    lines.push_back("Sign-in: " + signInText(*connection.signIn, connectionCopyMoment));
  }
  lines.push_back("Keys on this device: " + storedKeysLine(connection, travel));
  lines.push_back("Connected: " + connectionCopyDate(connection.connectedAt));
  return joined(lines, "\n");
}

std::string connectionCopyDate(Timestamp at) {
  const auto day = date::year_month_day{std::chrono::floor<date::days>(at)};
  return paddedYear(int(day.year())) +
         fmt::format("-{:02}-{:02}", unsigned(day.month()), unsigned(day.day()));
}

std::string connectionCopyMoment(Timestamp at) {
  const auto midnight = std::chrono::floor<date::days>(at);
  const auto time = date::hh_mm_ss{std::chrono::floor<std::chrono::minutes>(at - midnight)};
  return connectionCopyDate(at) +
         fmt::format("T{:02}:{:02}Z", time.hours().count(), time.minutes().count());
}

std::string connectionLocalDate(Timestamp at) {
  return signInDayKey(at);
}

std::string connectionCopyHeader(const std::string& deviceLabel, Timestamp at) {
  return "Setup copied from " + deviceLabel + " on " + connectionLocalDate(at);
}

std::string connectionDeviceLabel() {
  const std::string host = deviceHostName();
  return host.empty() ? "Linux" : host + " (Linux)";
}

ConnectionSetups allConnectionSetupsText(const std::vector<ConnectedAccount>& accounts,
                                         const std::string& deviceLabel,
                                         const AdapterRegistry& registry,
                                         const std::shared_ptr<SecretStore>& secrets,
                                         const std::map<std::string, SignInStatus>& statuses,
                                         KeysTravel travel, Timestamp now,
                                         std::chrono::milliseconds wait) {
  ConnectionSetups result;
  std::vector<std::string> blocks{connectionCopyHeader(deviceLabel, now)};
  const std::shared_ptr<SecretStore> keychain = keychainBeneath(secrets);
  for (const auto& account : accounts) {
    const auto adapter = registry.lookup(account.platformId);
    DescribeConnectionOptions options;
    if (auto status = statuses.find(account.id); status != statuses.end()) {
      options.serverRead = status->second.serverRead;
    }
    if (result.timedOut || !keychain) {
      options.keysUnreadable = true;
    } else {
      const KeychainRead read = readWithin(keychain, account.id, wait);
      if (read.timedOut) result.timedOut = true;
      if (read.failed) {
        options.keysUnreadable = true;
      } else {
        options.secrets = read.secrets.value_or(ConnectionSecrets{});
      }
    }
    if (options.keysUnreadable) ++result.unreadable;
    const AccountConnection connection =
        describeAccountConnection(account, adapter.get(), now, options);
    blocks.push_back(connectionSetupText(account, connection, travel));
  }
  result.text = joined(blocks, "\n\n");
  return result;
}

}  // namespace tolvara
