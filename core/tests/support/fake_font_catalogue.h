// The public font catalogue for tests on 127.0.0.1: its API ("/v1/fonts" with the list and
// "/v1/fonts/<id>" with one family's variants) and its content network ("/fontsource/fonts/
// <id>@<version>/<file>" with font files and ETags that carry their size, "@latest" previews,
// "/npm/@fontsource/<id>@<version>/LICENSE"). Requests without the user agent "TOLVARA fonts"
// are refused. Scripted answers stand in for outages, slow and oversized bodies and redirects.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/local_server.h"

namespace tolvara::testing {

struct FakeFontFamily {
  std::string id;
  std::string family;
  std::string version = "5.0.0";
  std::string category = "sans-serif";
  std::string license = "ofl-1.1";
  std::string defSubset = "latin";
  // weight → subset → the bytes of "<subset>-<weight>-normal.ttf"
  std::map<int, std::map<std::string, std::string>> files;
  std::string licence = "Copyright 2024 The Fixture Project Authors\n\nSIL OPEN FONT LICENSE 1.1";
};

class FakeFontCatalogue {
 public:
  FakeFontCatalogue();

  std::string apiBase() const { return server_.url("/v1/fonts"); }
  std::string filesBase() const { return server_.url("/fontsource/fonts"); }
  std::string packagesBase() const { return server_.url("/npm/@fontsource"); }
  std::string url(const std::string& path) const { return server_.url(path); }

  void addFamily(FakeFontFamily family);
  // The list answer as given, in place of the one built from the families.
  void setListBody(std::string body);
  // The family answer of `id` as given.
  void setDetailBody(const std::string& id, std::string body);
  // Every request to `path` answers `status` with `body`.
  void answerStatus(const std::string& path, int status, std::string body = "");
  // `path` answers as the service would again.
  void answerNormally(const std::string& path);
  // `path` answers 302 to `location`.
  void redirect(const std::string& path, std::string location);
  // `path` sends its first `bytes` bytes and then holds the rest until the server stops.
  void stallAfter(const std::string& path, std::size_t bytes);
  // `path` sends its body one byte at a time, `every` apart, until the server stops.
  void drip(const std::string& path, std::chrono::milliseconds every);
  // `path` answers this many bytes of zeros.
  void oversize(const std::string& path, std::size_t bytes);

  // "GET /v1/fonts", "HEAD /fontsource/fonts/…", in arrival order.
  std::vector<std::string> requests() const;
  int count(const std::string& request) const;

 private:
  void serve(const httplib::Request& request, httplib::Response& response);
  std::string listBody() const;
  std::optional<std::string> detailBody(const std::string& id) const;
  std::optional<std::string> fileBody(const std::string& path) const;

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::vector<FakeFontFamily> families_;
  std::optional<std::string> listBody_;
  std::map<std::string, std::string> detailBodies_;
  std::map<std::string, std::pair<int, std::string>> statuses_;
  std::map<std::string, std::string> redirects_;
  std::map<std::string, std::size_t> stalls_;
  std::map<std::string, std::chrono::milliseconds> drips_;
  std::map<std::string, std::size_t> oversized_;
  std::vector<std::string> requests_;
};

}  // namespace tolvara::testing
