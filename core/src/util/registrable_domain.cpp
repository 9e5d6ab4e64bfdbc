#include "util/registrable_domain.h"

#include <libpsl.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "util/ascii.h"

namespace tolvara {
namespace {

struct PslFree {
  void operator()(psl_ctx_t* context) const { psl_free(context); }
};

// Debian's list, kept current by its package; the copy built into libpsl only when that file
// is missing.
const psl_ctx_t* publicSuffixList() {
  static const std::unique_ptr<psl_ctx_t, PslFree> loaded = [] {
    for (const char* file : {"/usr/share/publicsuffix/public_suffix_list.dafsa",
                             "/usr/share/publicsuffix/public_suffix_list.dat"}) {
      std::error_code error;
      if (!std::filesystem::exists(file, error)) continue;
      if (psl_ctx_t* context = psl_load_file(file)) {
        return std::unique_ptr<psl_ctx_t, PslFree>(context);
      }
    }
    return std::unique_ptr<psl_ctx_t, PslFree>();
  }();
  return loaded ? loaded.get() : psl_builtin();
}

std::string normalisedHost(std::string_view host) {
  std::string name = asciiLower(host);
  if (name.ends_with('.')) name.pop_back();
  return name;
}

bool isIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;  // IPv6
  return !host.empty() &&
         std::all_of(host.begin(), host.end(), [](char c) { return isAsciiDigit(c) || c == '.'; });
}

}  // namespace

std::optional<std::string> registrableDomain(std::string_view host) {
  const std::string name = normalisedHost(host);
  if (name.empty() || isIpAddress(name)) return std::nullopt;
  const psl_ctx_t* list = publicSuffixList();
  if (list == nullptr) return std::nullopt;
  const char* domain = psl_registrable_domain(list, name.c_str());
  if (domain == nullptr) return std::nullopt;
  return std::string(domain);
}

bool sameSite(std::string_view a, std::string_view b) {
  const std::string left = normalisedHost(a);
  const std::string right = normalisedHost(b);
  if (left.empty() || right.empty()) return false;
  if (left == right) return true;
  const auto leftDomain = registrableDomain(left);
  return leftDomain && leftDomain == registrableDomain(right);
}

}  // namespace tolvara
