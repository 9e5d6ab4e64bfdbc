// Facebook sign-in: a pasted User token or a browser sign-in with the user's own Meta app
// becomes the chosen Page's token; the app a token belongs to; whether a stored token still works.
#include "adapters/meta/facebook_adapter.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/meta/facebook_shared.h"
#include "adapters/publish_failure.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "auth/auth_broker.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_tokens.h"
#include "auth/sign_in_redirect.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "text/url_detector.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/joined.h"
#include "util/number_text.h"
#include "util/timestamp.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {

using namespace facebook;  // the adapter's shared messages and readers

namespace {

constexpr const char* kPasteRecommended =
    "Pasting a token from the Graph API Explorer is the recommended way to connect (see the "
    "steps above).";

std::string formValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

// Whether two addresses share scheme, host and port.
bool sameOrigin(const Url& a, const Url& b) {
  const auto port = [](const Url& url) {
    return url.port.value_or(url.scheme == "https" ? 443 : url.scheme == "http" ? 80 : -1);
  };
  return a.scheme == b.scheme && a.host == b.host && port(a) == port(b);
}

bool isWrongAppError(const GraphError& error) {
  return asciiLower(error.message).find("does not belong to application") != std::string::npos;
}

std::string wrongAppMessage(const std::string& appId, const GraphError& error,
                            const std::optional<FacebookTokenApp>& tokenApp) {
  const std::string fix = "In the Graph API Explorer set Meta App to the app whose App ID is " +
                          appId + ", click Generate Access Token again and paste the new token.";
  if (tokenApp && tokenApp->id != appId) {
    const std::string named = tokenApp->name
                                  ? "\"" + *tokenApp->name + "\" (App ID " + tokenApp->id + ")"
                                  : "App ID " + tokenApp->id;
    return "This token was made for a different Meta app, " + named +
           ". The App ID you entered is " + appId + ". " + fix +
           " (Facebook said: " + error.display() + ")";
  }
  return "This token was made for a different Meta app. " + fix +
         " The App ID and App Secret can stay as they are. (Facebook said: " + error.display() +
         ")";
}

bool isSuccess(const TolvaraResponse& answer) {
  return answer.statusCode >= 200 && answer.statusCode < 300;
}

std::string connectMessage(const HttpFailure& failure, const std::string& appId) {
  const auto error = GraphError::parse(failure.response().jsonMap());
  if (!error) {
    return "Facebook returned HTTP " + std::to_string(failure.response().statusCode) +
           " while connecting";
  }
  if (isWrongAppError(*error)) return wrongAppMessage(appId, *error, std::nullopt);
  const auto code = error->code.value_or(0);
  if (code == 101 || code == 1) {
    return "Facebook rejected the App ID/App Secret: " + error->display() +
           ". Copy both again from App settings > Basic (click Show for the secret).";
  }
  if (code == 190) return "The Facebook token is invalid or expired: " + error->display();
  return "Facebook error while connecting: " + error->display();
}

}  // namespace

// ---- Sign-in ----

ConnectResult FacebookAdapter::connect(PlatformTier tier, const FormValues& values,
                                       AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    const std::string address = formValue(values, "page_url");
    if (!address.empty()) {
      const auto url = Url::parse(address);
      if (!url || url->scheme.empty() ||
          url->host.find(settings_.hosts.facebookDomain) == std::string::npos) {
        throw ConnectException("Enter an address on " + settings_.hosts.facebookDomain +
                                   ", for example " + webRoot() + "YourPage",
                               "page_url");
      }
    }
    ConnectedAccount account;
    account.id = "facebook-handoff-" + uuidV4();
    account.platformId = "facebook";
    account.tier = PlatformTier::handoff;
    account.displayName = "Facebook (hand-off)";
    if (!address.empty()) account.profileUrl = address;
    account.createdAt = now();
    account.config = address.empty() ? Json::object() : Json{{"page_url", address}};
    return ConnectResult{.account = account, .secrets = {}};
  }
  if (tier != PlatformTier::byokApi) {
    throw ConnectException("Facebook does not support the \"" + std::string(enumLabel(tier)) +
                           "\" tier in TOLVARA");
  }
  return connectOwnApp(values, context);
}

std::string FacebookAdapter::browserToken(const std::string& appId, const std::string& appSecret,
                                          const std::vector<std::string>& scopes,
                                          AdapterContext& context) const {
  const std::string redirect =
      chooseRedirectUri(false, false, settings_.hosts.facebookWeb + "/connect/login_success.html");
  OAuth2Client client{.authorizationEndpoint = settings_.hosts.facebookWeb + "/" +
                                               kFacebookGraphVersion + "/dialog/oauth",
                      .tokenEndpoint = graph("oauth/access_token"),
                      .clientId = appId,
                      .clientSecret = appSecret,
                      .scopes = scopes,
                      .scopeSeparator = ",",
                      .usePkce = false,
                      .clientAuth = ClientAuth::body,
                      .extraAuthorizationParams = {{"response_type", "token"}}};
  if (!context.authBroker()) {
    throw ConnectException("Browser sign-in is not available here. " +
                           std::string(kPasteRecommended));
  }
  const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
  const std::string landed =
      context.authBroker()->authorize(request.url, redirect, std::chrono::minutes(10));
  QueryParameters params = landedParameters(landed);
  if (auto code = parameter(params, "code")) {
    if (code->find("://") != std::string::npos) {
      std::erase_if(params, [](const auto& p) { return p.first == "code"; });
      for (auto& p : landedParameters(*code)) params.push_back(p);
    } else if (code->find("access_token=") != std::string::npos) {
      std::erase_if(params, [](const auto& p) { return p.first == "code"; });
      std::string fragment = *code;
      if (!fragment.empty() && (fragment.front() == '#' || fragment.front() == '?')) {
        fragment.erase(0, 1);
      }
      for (auto& p : parseQueryString(fragment)) params.push_back(p);
    }
  }
  if (parameter(params, "error") || parameter(params, "error_code")) {
    std::string reason;
    for (const char* key :
         {"error_description", "error_message", "error_reason", "error", "error_code"}) {
      if (auto value = parameter(params, key); value && !value->empty()) {
        reason = *value;
        break;
      }
    }
    throw ConnectException(asSentence("Facebook refused the sign-in: " + reason) + " " +
                           kPasteRecommended);
  }
  // Every address the browser hands back must carry the state of this attempt; a bare token
  // is taken only from the token field.
  if (!stateMatches(params, request.state)) {
    throw ConnectException("The pasted address belongs to a different sign-in attempt; try again.");
  }
  if (auto token = parameter(params, "access_token"); token && !token->empty()) return *token;
  if (auto code = parameter(params, "code"); code && !code->empty()) {
    try {
      return client.exchangeCode(context.http(), *code, redirect, now()).accessToken;
    } catch (const OAuthException& refused) {
      throw ConnectException(
          asSentence("Facebook sign-in failed: " +
                     refused.description().value_or(refused.error().value_or(refused.message()))) +
          " " + kPasteRecommended);
    }
  }
  throw ConnectException(
      "No access token found. Copy the full address of the \"Success\" page (it contains "
      "#access_token=...) and paste it.");
}

std::vector<FacebookPage> FacebookAdapter::listPages(const std::string& token,
                                                     const std::string& secret,
                                                     AdapterContext& context) const {
  std::vector<FacebookPage> pages;
  const auto graphOrigin = Url::parse(settings_.hosts.facebookGraph);
  std::string address =
      graph("me/accounts",
            withToken({{"fields", "id,name,access_token,tasks,link,username"}, {"limit", "100"}},
                      token, secret));
  for (int request = 0; request < 10 && !address.empty(); ++request) {
    Json answer;
    try {
      answer = context.http().get(address).jsonMap();
    } catch (const HttpFailure& refused) {
      const auto error = GraphError::parse(refused.response().jsonMap());
      if (error && error->code == 100 && error->message.find("(Page)") != std::string::npos) {
        throw ConnectException(
            "This is a Page access token; TOLVARA needs a User token and finds your Pages "
            "itself. In the Graph API Explorer don't pick a Page under \"User or Page\" (choose "
            "User Token if it is listed), click Generate Access Token and paste that token.",
            "user_access_token");
      }
      throw;
    }
    if (const Json* data = lenient_json::at(answer, "data"); data && data->is_array()) {
      for (const Json& entry : *data) {
        if (auto page = FacebookPage::fromJson(entry)) pages.push_back(*page);
      }
    }
    address.clear();
    // The next page carries the user's token and answers with Page tokens: it is asked only of
    // the Graph API itself, never of a host an answer named.
    if (const Json* paging = lenient_json::at(answer, "paging")) {
      if (auto next = lenient_json::text(lenient_json::at(*paging, "next"));
          next && checkedServerAddress(*next)) {
        const auto nextUrl = Url::parse(*next);
        if (nextUrl && graphOrigin && sameOrigin(*nextUrl, *graphOrigin)) address = *next;
      }
    }
  }
  return pages;
}

namespace {

FacebookPage choosePage(const std::vector<FacebookPage>& pages, const std::string& wanted,
                        const MetaHosts& hosts) {
  if (pages.empty()) {
    throw ConnectException(
        "Facebook returned no Pages. TOLVARA can only post to Pages you manage (personal "
        "profiles cannot be posted to through the API). In the Generate Access Token pop-up (or "
        "the Facebook sign-in dialog) make sure you pick your Page(s), and that your role on the "
        "Page includes creating content.");
  }
  if (wanted.empty()) {
    for (const auto& page : pages) {
      if (page.canCreateContent()) return page;
    }
    throw ConnectException("None of your Pages lets you create posts with your current role.");
  }
  const std::string key = asciiLower(facebookPageKey(wanted, hosts));
  std::vector<const FacebookPage*> matches;
  for (const auto& page : pages) {
    if (page.id == key) matches.push_back(&page);
  }
  for (const auto& page : pages) {
    if ((page.username && asciiLower(*page.username) == key) ||
        (page.link && asciiLower(facebookPageKey(*page.link, hosts)) == key)) {
      matches.push_back(&page);
    }
  }
  for (const auto& page : pages) {
    const std::string name = asciiLower(page.name);
    if (name == asciiLower(wanted) || name == key) matches.push_back(&page);
  }
  if (matches.empty()) {
    std::vector<std::string> listed;
    for (const auto& page : pages) {
      listed.push_back(page.name + " (" + (page.username ? *page.username + ", " : "") + page.id +
                       ")");
    }
    throw ConnectException("No Page matches \"" + wanted +
                               "\". Enter a Page name, username, ID or link, or leave the field "
                               "empty. Your Pages: " +
                               joined(listed, "; "),
                           "page");
  }
  if (!matches.front()->canCreateContent()) {
    throw ConnectException(
        "Your role on \"" + matches.front()->name + "\" does not allow creating posts.", "page");
  }
  return *matches.front();
}

}  // namespace

ConnectResult FacebookAdapter::connectOwnApp(const FormValues& values, AdapterContext& context) {
  const std::string appId = formValue(values, "app_id");
  const std::string appSecret = formValue(values, "app_secret");
  static const std::regex kAppId("^[0-9]{5,}$");
  if (!std::regex_match(appId, kAppId)) {
    throw ConnectException("The App ID is the long number at the top of your Meta app dashboard",
                           "app_id");
  }
  if (appSecret.empty()) {
    throw ConnectException("Paste the App Secret from App settings > Basic", "app_secret");
  }
  std::vector<std::string> scopes;
  {
    std::string piece;
    for (char c : formValue(values, "scopes") + ",") {
      if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (!trimSpace(piece).empty()) scopes.push_back(trimSpace(piece));
        piece.clear();
      } else {
        piece.push_back(c);
      }
    }
  }
  if (scopes.empty()) {
    scopes = {"pages_show_list", "pages_read_engagement", "pages_manage_posts",
              "business_management"};
  }
  std::string token = formValue(values, "user_access_token");
  const bool pasted = !token.empty();
  try {
    if (!pasted) token = browserToken(appId, appSecret, scopes, context);
    context.progress("Exchanging for a long-lived token");
    OAuthTokens longLived;
    try {
      const Json answer = context.http()
                              .get(graph("oauth/access_token", {{"grant_type", "fb_exchange_token"},
                                                                {"client_id", appId},
                                                                {"client_secret", appSecret},
                                                                {"fb_exchange_token", token}}))
                              .jsonMap();
      if (!graphString(answer, "access_token")) {
        throw ConnectException(
            "Facebook did not return a long-lived token; check the App ID and App Secret.");
      }
      longLived = OAuthTokens::fromTokenResponse(answer, now());
    } catch (const HttpFailure& refused) {
      const auto error = GraphError::parse(refused.response().jsonMap());
      if (error && isWrongAppError(*error)) {
        throw ConnectException(
            wrongAppMessage(appId, *error, tokenApp(appId, appSecret, token, context)));
      }
      if (error && pasted && error->code == 190) {
        throw ConnectException(
            "Facebook did not accept the pasted token (" + error->display() +
                "). Explorer tokens expire after one to two hours: generate a fresh one with "
                "Meta App set to this same app (leave User or Page as it is), click Generate "
                "Access Token and paste all of it.",
            "user_access_token");
      }
      throw;
    }
    const Json me =
        context.http()
            .get(graph("me", withToken({{"fields", "id,name"}}, longLived.accessToken, appSecret)))
            .jsonMap();
    // Which permissions were granted; an unreadable list skips the check.
    try {
      const TolvaraResponse answer = context.http().get(
          graph("me/permissions", withToken({}, longLived.accessToken, appSecret)),
          {.throwOnError = false});
      const Json body = answer.jsonMap();
      const Json* data = lenient_json::at(body, "data");
      if (answer.statusCode >= 200 && answer.statusCode < 300 && data && data->is_array()) {
        std::set<std::string> granted;
        for (const Json& entry : *data) {
          if (lenient_json::text(lenient_json::at(entry, "status")) == "granted") {
            if (auto name = lenient_json::text(lenient_json::at(entry, "permission"))) {
              granted.insert(*name);
            }
          }
        }
        std::vector<std::string> missing;
        for (const char* needed :
             {"pages_show_list", "pages_read_engagement", "pages_manage_posts"}) {
          if (!granted.contains(needed)) missing.emplace_back(needed);
        }
        if (!missing.empty() && pasted) {
          throw ConnectException(
              "The token is missing " + joined(missing, ", ") +
                  ". In the Graph API Explorer add them under Permissions, click Generate Access "
                  "Token again, allow everything and select your Page. If one is not in the "
                  "Explorer's list, it is not added to your app yet: add it under Use cases > "
                  "Customize first.",
              "user_access_token");
        }
        if (!missing.empty()) {
          throw ConnectException("Facebook did not grant " + joined(missing, ", ") +
                                 ". Make sure they are added to your app (Use cases > "
                                 "Customize), connect again and keep every permission switched "
                                 "on.");
        }
      }
    } catch (const ConnectException&) {
      throw;
    } catch (const std::exception& unread) {
      if (dynamic_cast<const OperationCancelledException*>(&unread)) throw;
      context.log().debug("Could not read the granted Facebook permissions (" +
                          std::string(typeid(unread).name()) + ")");
    }
    context.progress("Fetching your Pages");
    const std::vector<FacebookPage> pages = listPages(longLived.accessToken, appSecret, context);
    const FacebookPage page = choosePage(pages, formValue(values, "page"), settings_.hosts);

    ConnectedAccount account;
    account.id = "facebook-" + page.id;
    account.platformId = "facebook";
    account.tier = PlatformTier::byokApi;
    account.displayName = page.name;
    account.handle = page.name;
    const auto pageLink = page.link ? checkedServerAddress(*page.link) : std::nullopt;
    account.profileUrl = pageLink.value_or(webRoot() + page.id);
    account.createdAt = now();
    Json config{{"app_id", appId}, {"page_id", page.id}, {"page_name", page.name}};
    if (auto id = graphString(me, "id")) config["user_id"] = *id;
    if (auto name = graphString(me, "name")) config["user_name"] = *name;
    Json available = Json::array();
    for (const auto& each : pages) available.push_back(each.toSummary());
    config["available_pages"] = available;
    config["scopes"] = joined(scopes, ",");
    account.config = config;
    AccountSecrets secrets =
        OAuthTokens{.accessToken = page.accessToken, .tokenType = "Bearer"}.toSecrets();
    secrets["app_secret"] = appSecret;
    return ConnectResult{.account = account, .secrets = secrets};
  } catch (const HttpFailure& refused) {
    throw ConnectException(connectMessage(refused, appId));
  }
}

std::optional<FacebookTokenApp> FacebookAdapter::tokenApp(const std::string& appId,
                                                          const std::string& appSecret,
                                                          const std::string& token,
                                                          AdapterContext& context) const {
  // An app token sees only its own app's tokens; a token can always be asked about itself.
  for (const std::string& viewer : {appId + "|" + appSecret, token}) {
    try {
      const TolvaraResponse answer = context.http().get(
          graph("debug_token", {{"input_token", token}, {"access_token", viewer}}),
          {.throwOnError = false});
      if (!isSuccess(answer)) continue;
      const Json body = answer.jsonMap();
      const Json* data = lenient_json::at(body, "data");
      if (data == nullptr || !data->is_object()) continue;
      if (auto id = graphString(*data, "app_id")) {
        return FacebookTokenApp{.id = *id, .name = graphString(*data, "application")};
      }
    } catch (const OperationCancelledException&) {
      throw;
    } catch (const std::exception& failure) {
      context.log().debug("Facebook debug_token failed (" + std::string(typeid(failure).name()) +
                          ")");
    }
  }
  return std::nullopt;
}

std::optional<SignInServerRead> FacebookAdapter::readSignIn(
    const ConnectedAccount& account, const std::map<std::string, std::string>& secrets,
    AdapterContext* context) {
  if (account.tier != PlatformTier::byokApi || context == nullptr) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  const auto secret = secrets.find("app_secret");
  const std::string appId =
      lenient_json::text(lenient_json::at(account.config, "app_id")).value_or("");
  if (!tokens || tokens->accessToken.empty() || secret == secrets.end() || secret->second.empty() ||
      appId.empty()) {
    return std::nullopt;
  }
  try {
    const TolvaraResponse answer =
        context->http().get(graph("debug_token", {{"input_token", tokens->accessToken},
                                                  {"access_token", appId + "|" + secret->second}}),
                            {.throwOnError = false});
    if (!isSuccess(answer)) return std::nullopt;
    const Json body = answer.jsonMap();
    const Json* data = lenient_json::at(body, "data");
    if (data == nullptr || !data->is_object()) return std::nullopt;
    const auto expires = graphInteger(lenient_json::at(*data, "expires_at"));
    const Json* valid = lenient_json::at(*data, "is_valid");
    return SignInServerRead{
        .readAt = now(),
        .expiresAt =
            expires && *expires > 0 ? std::optional(fromEpochSeconds(*expires)) : std::nullopt,
        .isValid = !(valid != nullptr && valid->is_boolean() && !valid->get<bool>())};
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    context->log().debug("Facebook debug_token failed (" + std::string(typeid(failure).name()) +
                         ")");
    return std::nullopt;
  }
}

}  // namespace tolvara
