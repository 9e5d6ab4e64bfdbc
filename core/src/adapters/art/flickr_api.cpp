#include "adapters/art/flickr_api.h"

#include <pugixml.hpp>

#include "adapters/art/art_multipart_body.h"
#include "auth/oauth1.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

std::string flickrText(std::optional<int> code, std::optional<int> status,
                       const std::string& message) {
  const std::optional<int> shown = code ? code : status;
  return "FlickrException(" + (shown ? std::to_string(*shown) : std::string("none")) + ": " +
         message + ")";
}

std::string valueOf(const QueryParameters& parameters, const std::string& key) {
  for (const auto& [name, value] : parameters) {
    if (name == key) return value;
  }
  return {};
}

}  // namespace

FlickrException::FlickrException(std::string message, std::optional<int> code,
                                 std::optional<int> status)
    : std::runtime_error(flickrText(code, status, message)),
      message_(std::move(message)),
      code_(code),
      status_(status) {}

FlickrApi::FlickrApi(AdapterContext& context, FlickrCredentials credentials, FlickrHosts hosts,
                     std::function<std::string()> nonce)
    : context_(context),
      credentials_(std::move(credentials)),
      hosts_(std::move(hosts)),
      nonce_(nonce ? std::move(nonce) : std::function<std::string()>(&OAuth1::randomNonce)) {}

QueryParameters FlickrApi::signedParams(const std::string& method, const std::string& address,
                                        const QueryParameters& parameters) const {
  QueryParameters out = parameters;
  out.emplace_back("oauth_consumer_key", credentials_.appKey);
  out.emplace_back("oauth_nonce", nonce_());
  out.emplace_back("oauth_signature_method", "HMAC-SHA1");
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(context_.now().time_since_epoch()).count();
  out.emplace_back("oauth_timestamp", std::to_string(seconds));
  out.emplace_back("oauth_version", "1.0");
  if (!credentials_.token.empty()) out.emplace_back("oauth_token", credentials_.token);

  QueryParameters all;
  if (const auto url = Url::parse(address)) all = url->queryParameters();
  all.insert(all.end(), out.begin(), out.end());
  const std::string base = OAuth1::baseString(method, address, all);
  out.emplace_back("oauth_signature",
                   OAuth1::signature(base, credentials_.appSecret, credentials_.tokenSecret));
  return out;
}

QueryParameters FlickrApi::tokenCall(const std::string& path,
                                     const QueryParameters& parameters) const {
  const std::string address = hosts_.web + path;
  const QueryParameters query = signedParams("GET", address, parameters);
  const TolvaraResponse response = context_.http().get(address + "?" + encodeQuery(query),
                                                       RequestOptions{.throwOnError = false});
  const QueryParameters answer = parseQueryString(trimSpace(sanitizeUtf8(response.bodyBytes)));
  if (response.statusCode < 200 || response.statusCode > 299) {
    const std::string problem = valueOf(answer, "oauth_problem");
    throw FlickrException(problem.empty() ? "HTTP " + std::to_string(response.statusCode) : problem,
                          std::nullopt, response.statusCode);
  }
  return answer;
}

FlickrRequestToken FlickrApi::requestToken(const std::string& callback) const {
  const QueryParameters answer =
      tokenCall("/services/oauth/request_token", {{"oauth_callback", callback}});
  FlickrRequestToken token{valueOf(answer, "oauth_token"), valueOf(answer, "oauth_token_secret")};
  if (token.token.empty() || token.tokenSecret.empty()) {
    throw FlickrException("Flickr returned no request token");
  }
  return token;
}

std::string FlickrApi::authorizationUrl(const std::string& requestToken) const {
  return hosts_.web + "/services/oauth/authorize?" +
         encodeQuery({{"oauth_token", requestToken}, {"perms", "write"}});
}

FlickrAccess FlickrApi::accessToken(const std::string& verifier) const {
  const QueryParameters answer =
      tokenCall("/services/oauth/access_token", {{"oauth_verifier", verifier}});
  FlickrAccess access{.token = valueOf(answer, "oauth_token"),
                      .tokenSecret = valueOf(answer, "oauth_token_secret"),
                      .userNsid = valueOf(answer, "user_nsid")};
  if (access.token.empty() || access.tokenSecret.empty() || access.userNsid.empty()) {
    throw FlickrException("Flickr returned no access token");
  }
  for (const auto& [key, into] :
       {std::pair{"username", &access.username}, std::pair{"fullname", &access.fullname}}) {
    const std::string value = trimSpace(valueOf(answer, key));
    if (!value.empty()) *into = value;
  }
  return access;
}

TolvaraResponse FlickrApi::upload(const MediaAttachment& media, const MediaFile& file,
                                  const QueryParameters& fields) const {
  const std::string address = hosts_.upload + "/services/upload/";
  art::MultipartBody body;
  for (const auto& [name, value] : signedParams("POST", address, fields)) body.field(name, value);
  body.file("photo", file.path, media.fileName.value_or("photo"), media.mimeType);
  return context_.http().send("POST", address,
                              SendOptions{.headers = {{"Content-Type", body.contentType()}},
                                          .throwOnError = false,
                                          .body = body.body()});
}

std::string FlickrApi::photoIdFrom(const TolvaraResponse& response) {
  const std::string text = sanitizeUtf8(response.bodyBytes);
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size())) {
    throw FlickrException(
        "Flickr answered HTTP " + std::to_string(response.statusCode) + " without its usual reply",
        std::nullopt, response.statusCode);
  }
  const pugi::xml_node rsp = document.select_node("//rsp").node();
  if (rsp && std::string(rsp.attribute("stat").as_string()) == "ok") {
    const std::string id = trimSpace(rsp.child("photoid").text().as_string());
    if (!id.empty()) return id;
  }
  const pugi::xml_node err = document.select_node("//err").node();
  std::string message = "Flickr did not return a photo id";
  std::optional<int> code;
  if (err) {
    if (const auto msg = err.attribute("msg"); msg) message = msg.as_string();
    if (const auto value = err.attribute("code"); value) {
      try {
        code = std::stoi(value.as_string());
      } catch (const std::exception&) {
        code.reset();
      }
    }
  }
  throw FlickrException(message, code, response.statusCode);
}

std::string FlickrApi::photoUrl(const std::string& nsid, const std::string& photoId,
                                const FlickrHosts& hosts) {
  return hosts.web + "/photos/" + nsid + "/" + photoId + "/";
}

PublishError FlickrApi::mapUploadError(const FlickrException& error) {
  const std::string prefix = "Uploading to Flickr: ";
  const std::string& message = error.message();
  PublishError out{.kind = PublishErrorKind::platform,
                   .message = prefix + message,
                   .retryable = false,
                   .statusCode = error.status(),
                   .raw = std::string(error.what())};
  const std::optional<int> code = error.code();
  const auto is = [&](std::initializer_list<int> codes) {
    return code && std::find(codes.begin(), codes.end(), *code) != codes.end();
  };
  if (is({96, 97, 98, 100})) {
    out.kind = PublishErrorKind::auth;
    out.message =
        prefix + "Flickr refused the sign-in (" + message + "). Reconnect Flickr in Accounts.";
  } else if (is({99})) {
    out.kind = PublishErrorKind::auth;
    out.notAllowed = true;
    out.message = prefix + "Flickr says TOLVARA may not upload for you (" + message +
                  "). Reconnect Flickr and allow it to upload.";
  } else if (is({6})) {
    out.kind = PublishErrorKind::quota;
    out.retryable = true;
    out.message = prefix + "Your Flickr account reached its upload limit (" + message + ")";
  } else if (is({2, 4, 5})) {
    out.kind = PublishErrorKind::validation;
  } else if (is({3, 105, 106})) {
    out.kind = PublishErrorKind::network;
    out.retryable = true;
    out.message = prefix + "Flickr could not take the upload right now (" + message +
                  "); TOLVARA tries again later";
  } else if (error.status() == 429) {
    out.kind = PublishErrorKind::quota;
    out.retryable = true;
    out.message =
        prefix + "Flickr is limiting requests (" + message + "); TOLVARA tries again later";
  } else if (error.status().value_or(0) >= 500) {
    out.kind = PublishErrorKind::network;
    out.retryable = true;
    out.message = prefix + "Flickr had a problem (" + message + "); TOLVARA tries again later";
  }
  return out;
}

}  // namespace tolvara
