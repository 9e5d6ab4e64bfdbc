#include "sync/google_drive_sync_backend.h"

#include <algorithm>

#include "http/transport_error.h"
#include "sync/http_sync_call.h"
#include "util/json.h"
#include "util/secure_random.h"
#include "util/url.h"

namespace tolvara {
namespace {

constexpr std::string_view kFolderName = "TOLVARA Sync";
constexpr std::string_view kFolderMime = "application/vnd.google-apps.folder";
constexpr std::string_view kCopyPrefix = "gdrive:";
constexpr std::string_view kRevisionPrefix = "gdrive-rev:";
constexpr std::string_view kEntryFields = "id,version,headRevisionId";
// No duplicate larger than the sync file itself can be read here is downloaded: the file is
// read within the client's usual bound, and a download costs about twice its size while read.
constexpr std::size_t kCopyMaxSize = HttpSettings::kApiAnswerBytes;

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string escapedForQuery(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\'') {
      out += "\\'";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> driveText(const Json& object, std::string_view key) {
  const Json* value = object.is_object() ? json::member(object, key) : nullptr;
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Drive answers a file's version as a number in text, or as a number.
std::optional<std::string> driveVersion(const Json& object) {
  const Json* version = object.is_object() ? json::member(object, "version") : nullptr;
  if (version == nullptr || version->is_null()) return std::nullopt;
  return version->is_string() ? version->get<std::string>() : version->dump();
}

Json parsedBody(const TolvaraResponse& answer) {
  Json parsed = Json::parse(answer.bodyBytes, nullptr, false);
  return parsed.is_discarded() ? Json::object() : parsed;
}

std::string boundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "tolvara-";
  for (const std::uint8_t byte : secureRandomBytes(6)) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

}  // namespace

std::optional<std::string> GoogleDriveSyncBackend::Entry::tag() const {
  if (!version) return std::nullopt;
  return id + ":" + *version;
}

GoogleDriveSyncBackend::GoogleDriveSyncBackend(TolvaraHttp http, TokenFunction token,
                                               std::string apiBase, Logger log)
    : http_(std::move(http)),
      token_(std::move(token)),
      apiBase_(std::move(apiBase)),
      log_(std::move(log)) {}

std::string GoogleDriveSyncBackend::url(const std::string& path,
                                        const QueryParameters& query) const {
  return apiBase_ + path + (query.empty() ? std::string() : "?" + encodeQuery(query));
}

TolvaraResponse GoogleDriveSyncBackend::send(
    const std::string& action, const std::function<TolvaraResponse(const HttpHeaders&)>& request) {
  const auto attempt = [&](bool forceRefresh) {
    return syncHttpCall("Google Drive", action, [&] {
      return request({{"Authorization", "Bearer " + token_(forceRefresh)}});
    });
  };
  TolvaraResponse answer = attempt(false);
  if (answer.statusCode != 401) return answer;
  log_.info("Google Drive refused the access token; renewing it");
  return attempt(true);
}

TolvaraResponse GoogleDriveSyncBackend::get(const std::string& action, const std::string& path,
                                            const QueryParameters& query, bool noCache) {
  return send(action, [&](HttpHeaders headers) {
    if (noCache) headers["Cache-Control"] = "no-cache";
    return http_.get(url(path, query), {.headers = headers, .throwOnError = false});
  });
}

TolvaraResponse GoogleDriveSyncBackend::patchJson(const std::string& action,
                                                  const std::string& path,
                                                  const QueryParameters& query, const Json& body) {
  return send(action, [&](const HttpHeaders& headers) {
    return http_.postJson(url(path, query), body,
                          {.method = "PATCH", .headers = headers, .throwOnError = false});
  });
}

SyncBackendException GoogleDriveSyncBackend::error(const std::string& action,
                                                   const TolvaraResponse& answer) const {
  const int status = answer.statusCode;
  const Json body = parsedBody(answer);
  const Json* problem = body.is_object() ? json::member(body, "error") : nullptr;
  std::string message;
  std::vector<std::string> reasons;
  if (problem != nullptr && problem->is_object()) {
    message = driveText(*problem, "message").value_or("");
    for (const char* list : {"errors", "details"}) {
      const Json* items = json::member(*problem, list);
      if (items == nullptr || !items->is_array()) continue;
      for (const Json& item : *items) {
        if (auto reason = driveText(item, "reason")) reasons.push_back(*reason);
      }
    }
  }
  const auto has = [&](std::initializer_list<std::string_view> names) {
    return std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
      return std::find(names.begin(), names.end(), reason) != names.end();
    });
  };
  const bool rateLimited =
      status == 429 || (status == 403 && has({"rateLimitExceeded", "userRateLimitExceeded"}));
  std::string reason;
  if (rateLimited) {
    reason = "Google Drive is rate limiting TOLVARA; it tries again shortly";
  } else if (has({"accessNotConfigured", "SERVICE_DISABLED"})) {
    reason =
        "the Google Drive API is not enabled in your Google Cloud project. Enable the Google "
        "Drive API there (APIs & Services > Library), wait a few minutes and try again";
  } else if (has({"insufficientPermissions", "ACCESS_TOKEN_SCOPE_INSUFFICIENT"})) {
    reason =
        "the Google sign-in does not let TOLVARA use its files in Google Drive: sign in again in "
        "Settings > Sync and allow access";
  } else if (has({"storageQuotaExceeded"})) {
    reason = "your Google Drive storage is full";
  } else if (has({"domainPolicy"})) {
    reason = "your Google Workspace administrator does not allow this app to use Google Drive";
  } else if (status == 401) {
    reason = "Google did not accept the sign-in: sign in again in Settings > Sync";
  } else if (status == 404) {
    reason = "the folder or the file is gone from Google Drive";
  } else {
    reason = message;
  }
  return SyncBackendException("Could not " + action + " on Google Drive (HTTP " +
                                  std::to_string(status) + ")" +
                                  (reason.empty() ? std::string() : ": " + reason),
                              rateLimited || isRetryableSyncStatus(status));
}

std::vector<GoogleDriveSyncBackend::Entry> GoogleDriveSyncBackend::query(
    const std::string& action, const std::string& q, const std::string& fields) {
  const TolvaraResponse answer =
      get(action, "/drive/v3/files",
          {{"q", q}, {"fields", fields}, {"orderBy", "createdTime"}, {"pageSize", "100"}});
  if (!isSyncSuccess(answer.statusCode)) throw error(action, answer);
  std::vector<Entry> entries;
  const Json body = parsedBody(answer);
  const Json* files = body.is_object() ? json::member(body, "files") : nullptr;
  if (files != nullptr && files->is_array()) {
    for (const Json& file : *files) {
      const auto id = driveText(file, "id");
      if (!id) continue;
      Entry entry{.id = *id};
      entry.version = driveVersion(file);
      entry.headRevisionId = driveText(file, "headRevisionId");
      if (const auto size = driveText(file, "size")) {
        try {
          entry.size = std::stoll(*size);
        } catch (const std::exception&) {
        }
      }
      if (const auto created = driveText(file, "createdTime")) {
        entry.createdTime = parseTimestamp(*created);
      }
      entries.push_back(std::move(entry));
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.createdTime && b.createdTime && *a.createdTime != *b.createdTime) {
      return *a.createdTime < *b.createdTime;
    }
    if (a.createdTime.has_value() != b.createdTime.has_value()) return a.createdTime.has_value();
    return a.id < b.id;
  });
  return entries;
}

std::vector<GoogleDriveSyncBackend::Entry> GoogleDriveSyncBackend::syncFiles() {
  return query("look for the sync file",
               "appProperties has { key='tolvara' and value='sync' } and trashed=false",
               "files(id,version,headRevisionId,createdTime,size)");
}

std::string GoogleDriveSyncBackend::parent() {
  if (folderId_) {
    const TolvaraResponse answer = get("look for the sync folder", "/drive/v3/files/" + *folderId_,
                                       {{"fields", "id,trashed"}});
    if (isSyncSuccess(answer.statusCode)) {
      const Json body = parsedBody(answer);
      const Json* trashed = body.is_object() ? json::member(body, "trashed") : nullptr;
      if (trashed == nullptr || *trashed != true) return *folderId_;
    } else if (answer.statusCode != 404) {
      throw error("look for the sync folder", answer);
    }
  }
  folderId_.reset();
  const std::string findAction = "find the folder " + quoted(kFolderName);
  const std::string tagged = "mimeType='" + std::string(kFolderMime) +
                             "' and appProperties has { key='tolvara' and value='syncFolder' } "
                             "and trashed=false";
  std::vector<Entry> found = query(findAction, tagged, "files(id,createdTime)");
  if (found.empty()) {
    found = query(findAction,
                  "mimeType='" + std::string(kFolderMime) + "' and name='" +
                      escapedForQuery(kFolderName) + "' and trashed=false",
                  "files(id,createdTime)");
  }
  if (!found.empty()) return *(folderId_ = found.front().id);

  log_.info("Creating the folder " + quoted(kFolderName) + " in Google Drive");
  const std::string createAction = "create the folder " + quoted(kFolderName);
  const Json metadata = {{"name", kFolderName},
                         {"mimeType", kFolderMime},
                         {"parents", Json::array({"root"})},
                         {"appProperties", {{"tolvara", "syncFolder"}}}};
  const TolvaraResponse answer = send(createAction, [&](const HttpHeaders& headers) {
    return http_.postJson(url("/drive/v3/files", {{"fields", "id"}}), metadata,
                          {.headers = headers, .throwOnError = false});
  });
  if (!isSyncSuccess(answer.statusCode)) throw error(createAction, answer);
  const auto created = driveText(parsedBody(answer), "id");
  if (!created || created->empty()) {
    throw SyncBackendException("Google Drive did not say which folder it created for " +
                                   quoted(kFolderName) + "; try again",
                               true);
  }
  // Two devices that created a folder at the same moment settle on the older one.
  const std::vector<Entry> settled = query(findAction, tagged, "files(id,createdTime)");
  folderId_ = settled.empty() ? *created : settled.front().id;
  return *folderId_;
}

std::optional<std::string> GoogleDriveSyncBackend::download(const std::string& action,
                                                            const std::string& id) {
  TolvaraResponse answer = get(action, "/drive/v3/files/" + id, {{"alt", "media"}}, true);
  if (answer.statusCode == 404) return std::nullopt;
  if (!isSyncSuccess(answer.statusCode)) throw error(action, answer);
  if (answer.bodyBytes.empty()) return std::nullopt;
  return std::move(answer.bodyBytes);
}

std::optional<SyncBlob> GoogleDriveSyncBackend::read() {
  const std::vector<Entry> files = syncFiles();
  if (files.empty() || files.front().size == 0) return std::nullopt;
  const auto bytes = download("read the sync file", files.front().id);
  if (!bytes) return std::nullopt;
  return SyncBlob{.bytes = std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
                  .version = files.front().tag()};
}

SyncVersionLook GoogleDriveSyncBackend::lookVersion() {
  const std::vector<Entry> files = syncFiles();
  if (files.empty() || files.front().size == 0) return {true, std::nullopt};
  const auto tag = files.front().tag();
  if (!tag) return {};
  return {true, tag};
}

std::optional<std::string> GoogleDriveSyncBackend::write(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& expectedVersion) {
  const std::vector<Entry> files = syncFiles();
  const Entry* current = files.empty() ? nullptr : &files.front();
  const std::optional<std::string> currentTag =
      current && current->size != 0 ? current->tag() : std::nullopt;
  if (currentTag != expectedVersion) throw SyncConflict();

  const std::string content(bytes.begin(), bytes.end());
  const std::string fields(kEntryFields);
  TolvaraResponse answer;
  if (current == nullptr) {
    const std::string folder = parent();
    log_.info("Creating " + std::string(kSyncFileName) + " in Google Drive");
    const std::string mark = boundary();
    const Json metadata = {{"name", kSyncFileName},
                           {"parents", Json::array({folder})},
                           {"mimeType", "application/octet-stream"},
                           {"appProperties", {{"tolvara", "sync"}}}};
    const std::string body =
        "--" + mark + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
        metadata.dump() + "\r\n--" + mark + "\r\nContent-Type: application/octet-stream\r\n\r\n" +
        content + "\r\n--" + mark + "--\r\n";
    answer = send("create the sync file", [&](HttpHeaders headers) {
      headers["Content-Type"] = "multipart/related; boundary=" + mark;
      SendOptions options;
      options.bytes = body;
      options.headers = headers;
      options.throwOnError = false;
      return http_.send(
          "POST", url("/upload/drive/v3/files", {{"uploadType", "multipart"}, {"fields", fields}}),
          options);
    });
  } else {
    answer = send("write the sync file", [&](HttpHeaders headers) {
      headers["Content-Type"] = "application/octet-stream";
      SendOptions options;
      options.bytes = content;
      options.headers = headers;
      options.throwOnError = false;
      return http_.send("PATCH",
                        url("/upload/drive/v3/files/" + current->id,
                            {{"uploadType", "media"}, {"fields", fields}}),
                        options);
    });
  }
  if (!isSyncSuccess(answer.statusCode)) throw error("write the sync file", answer);

  const Json body = parsedBody(answer);
  Entry written{.id = driveText(body, "id").value_or(current ? current->id : std::string())};
  written.version = driveVersion(body);
  written.headRevisionId = driveText(body, "headRevisionId");
  if (current && current->headRevisionId && written.headRevisionId &&
      *written.headRevisionId != *current->headRevisionId) {
    checkRevisions(written.id, *current->headRevisionId, *written.headRevisionId);
  }
  if (written.id.empty()) return std::nullopt;
  return written.tag();
}

void GoogleDriveSyncBackend::checkRevisions(const std::string& id, const std::string& oldHead,
                                            const std::string& newHead) {
  const std::string action = "list the revisions of the sync file";
  std::vector<std::string> revisions;
  std::string pageToken;
  do {
    QueryParameters query{{"fields", "revisions(id),nextPageToken"}, {"pageSize", "1000"}};
    if (!pageToken.empty()) query.emplace_back("pageToken", pageToken);
    const TolvaraResponse answer = get(action, "/drive/v3/files/" + id + "/revisions", query);
    if (answer.statusCode == 404) throw SyncConflict();
    if (!isSyncSuccess(answer.statusCode)) {
      throw SyncBackendException(error(action, answer).message(), true);
    }
    const Json body = parsedBody(answer);
    if (const Json* list = body.is_object() ? json::member(body, "revisions") : nullptr;
        list && list->is_array()) {
      for (const Json& revision : *list) {
        if (auto revisionId = driveText(revision, "id")) revisions.push_back(*revisionId);
      }
    }
    pageToken = driveText(body, "nextPageToken").value_or("");
  } while (!pageToken.empty());

  const auto at = std::find(revisions.begin(), revisions.end(), newHead);
  if (at == revisions.end()) {
    log_.warn("Google Drive did not list the revision of " + std::string(kSyncFileName) +
              " TOLVARA just wrote; cannot tell whether it replaced another device's write");
    return;
  }
  if (at == revisions.begin() || *(at - 1) == oldHead) return;

  std::vector<std::string> replaced;
  const auto old = std::find(revisions.begin(), at, oldHead);
  if (old != at) {
    replaced.assign(old + 1, at);
  } else {
    replaced.push_back(*(at - 1));
  }
  log_.info("Another device wrote " + std::string(kSyncFileName) +
            " on Google Drive at the same moment; merging in " +
            (replaced.size() == 1 ? std::string("the write")
                                  : std::to_string(replaced.size()) + " writes") +
            " this one replaced");
  for (const std::string& revision : replaced) {
    const auto content = revisionContent(id, revision);
    if (!content) continue;
    const std::string name = std::string(kRevisionPrefix) + id + ":" + revision;
    std::erase_if(foreignWrites_, [&](const SyncSideCopy& copy) { return copy.name == name; });
    foreignWrites_.push_back(
        {.name = name, .bytes = std::vector<std::uint8_t>(content->begin(), content->end())});
  }
  throw SyncConflict();
}

std::optional<std::string> GoogleDriveSyncBackend::revisionContent(const std::string& id,
                                                                   const std::string& revision) {
  const std::string path = "/drive/v3/files/" + id + "/revisions/" + revision;
  const auto fetch = [&]() -> std::string {
    const TolvaraResponse answer =
        get("read another device's write of the sync file", path, {{"alt", "media"}}, true);
    if (!isSyncSuccess(answer.statusCode)) {
      throw error("read another device's write of the sync file", answer);
    }
    return answer.bodyBytes;
  };
  try {
    return fetch();
  } catch (const SyncBackendException&) {
  }
  // Drive may drop revisions it was not told to keep; keep this one and try once more.
  try {
    (void)patchJson("keep another device's write of the sync file", path, {},
                    {{"keepForever", true}});
  } catch (const SyncBackendException&) {
  }
  try {
    return fetch();
  } catch (const SyncBackendException& failure) {
    log_.warn("Could not read revision " + revision + " of " + std::string(kSyncFileName) +
              ", which another device wrote; its changes may be lost: " + failure.message());
    return std::nullopt;
  }
}

std::optional<std::string> GoogleDriveSyncBackend::downloadCopy(const std::string& id,
                                                                bool& tooLarge) {
  const std::string action = "read a copy of the sync file";
  tooLarge = false;
  TolvaraResponse answer = send(action, [&](HttpHeaders headers) {
    headers["Cache-Control"] = "no-cache";
    try {
      return http_.send(
          "GET", url("/drive/v3/files/" + id, {{"alt", "media"}}),
          {.headers = headers, .throwOnError = false, .maxAnswerBytes = kCopyMaxSize});
    } catch (const AnswerTooLarge&) {
      tooLarge = true;
      return TolvaraResponse{};
    }
  });
  if (tooLarge || answer.statusCode == 404) return std::nullopt;
  if (!isSyncSuccess(answer.statusCode)) throw error(action, answer);
  if (answer.bodyBytes.empty()) return std::nullopt;
  return std::move(answer.bodyBytes);
}

void GoogleDriveSyncBackend::eachConflictCopy(const std::function<void(SyncSideCopy&)>& take) {
  // Handed over as copies: a taker may let go of the bytes, which are kept until merged.
  for (std::size_t n = 0; n < foreignWrites_.size(); ++n) {
    SyncSideCopy copy = foreignWrites_[n];
    take(copy);
  }
  const std::vector<Entry> files = syncFiles();
  const auto leftUnread = [&](const Entry& file) {
    log_.warn("Left a copy of " + std::string(kSyncFileName) + " on Google Drive unread (" +
              file.id + "): it is larger than a sync file can be");
  };
  for (std::size_t i = 1; i < files.size(); ++i) {
    if (files[i].size == 0) continue;
    if (files[i].size && *files[i].size > static_cast<std::int64_t>(kCopyMaxSize)) {
      leftUnread(files[i]);
      continue;
    }
    bool tooLarge = false;
    std::optional<std::string> bytes = downloadCopy(files[i].id, tooLarge);
    if (tooLarge) leftUnread(files[i]);
    if (!bytes) continue;
    SyncSideCopy copy{.name = std::string(kCopyPrefix) + files[i].id,
                      .bytes = std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
                      .version = files[i].tag()};
    bytes.reset();
    take(copy);
  }
}

void GoogleDriveSyncBackend::removeConflictCopy(const SyncSideCopy& copy) {
  if (copy.name.starts_with(kRevisionPrefix)) {
    std::erase_if(foreignWrites_, [&](const SyncSideCopy& kept) { return kept.name == copy.name; });
    return;
  }
  if (!copy.name.starts_with(kCopyPrefix)) return;
  const std::string id = copy.name.substr(kCopyPrefix.size());
  if (id.empty()) return;
  if (copy.version) {
    // Written again since it was read, it holds writes nobody merged yet.
    const std::string look = "look at a copy of the sync file";
    const TolvaraResponse answer =
        get(look, "/drive/v3/files/" + id, {{"fields", "id,version,trashed"}}, true);
    if (answer.statusCode == 404) return;
    if (!isSyncSuccess(answer.statusCode)) throw error(look, answer);
    const Json body = parsedBody(answer);
    const Entry now{.id = id, .version = driveVersion(body)};
    const Json* trashed = body.is_object() ? json::member(body, "trashed") : nullptr;
    if ((trashed && *trashed == true) || now.tag() != copy.version) return;
  }
  const std::string action = "move a merged copy of the sync file to the trash";
  const TolvaraResponse answer =
      patchJson(action, "/drive/v3/files/" + id, {{"fields", "id"}}, {{"trashed", true}});
  if (!isSyncSuccess(answer.statusCode) && answer.statusCode != 404) throw error(action, answer);
  log_.info("Moved a merged duplicate of " + std::string(kSyncFileName) +
            " to the Google Drive trash");
}

void GoogleDriveSyncBackend::check() {
  if (syncFiles().empty()) (void)parent();
}

}  // namespace tolvara
