// What the local EmDash sites of the tests answer alike: EmDash's envelopes, and the posts a site
// keeps (made as drafts, read back by slug).
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace tolvara {

// EmDash's error envelope.
inline void emdashError(httplib::Response& res, int status, const std::string& code,
                        const std::string& message) {
  res.status = status;
  res.set_content(Json{{"error", {{"code", code}, {"message", message}}}}.dump(),
                  "application/json");
}

// EmDash's envelope around one item.
inline void emdashItem(httplib::Response& res, const Json& item, int status = 200) {
  res.status = status;
  res.set_content(Json{{"data", {{"item", item}}}}.dump(), "application/json");
}

// Whether the request carries `token` as its bearer; when it does not, answers as EmDash does.
inline bool emdashAuthorised(const httplib::Request& req, httplib::Response& res,
                             const std::string& token) {
  if (req.get_header_value("Authorization") == "Bearer " + token) return true;
  emdashError(res, 401, "INVALID_TOKEN", "Invalid or expired token");
  return false;
}

// Keeps the post of a create request as a new draft, as EmDash does; when its slug is taken,
// answers the conflict instead and keeps nothing.
inline std::optional<Json> keepEmDashDraft(std::vector<Json>& posts, const Json& body,
                                           httplib::Response& res) {
  for (const auto& stored : posts) {
    if (stored["slug"] == body["slug"]) {
      emdashError(res, 409, "SLUG_CONFLICT", "Slug already exists");
      return std::nullopt;
    }
  }
  Json post{{"id", "p" + std::to_string(posts.size() + 1)},
            {"slug", body["slug"]},
            {"status", "draft"},
            {"data", body["data"]}};
  if (body.contains("taxonomies")) post["taxonomies"] = body["taxonomies"];
  posts.push_back(post);
  return post;
}

// Answers a read of one post by its slug.
inline void answerEmDashPost(const std::vector<Json>& posts, const std::string& slug,
                             httplib::Response& res) {
  for (const auto& post : posts) {
    if (post["slug"] == slug) return emdashItem(res, post);
  }
  emdashError(res, 404, "NOT_FOUND", "No post");
}

}  // namespace tolvara
