#include "state/license_registry.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace tolvara {

namespace {

std::mutex& licenseMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<LicenseEntry>& licenseList() {
  static std::vector<LicenseEntry> entries;
  return entries;
}

struct LinkedLibrary {
  const char* name;
  // The installed package's folder name starts with this; the version in the name varies
  // between releases of the distribution.
  const char* packagePrefix;
};

constexpr LinkedLibrary kLinkedLibraries[] = {
    {"Qt 6", "libqt6core6"},
    {"Qt Keychain", "libqt6keychain"},
    {"libcurl", "libcurl4"},
    {"OpenSSL", "libssl3"},
    {"ICU", "libicu"},
    {"{fmt}", "libfmt"},
    {"date", "libdate-tz"},
    {"pugixml", "libpugixml"},
    {"Argon2", "libargon2"},
    {"libsecp256k1", "libsecp256k1"},
    {"libpsl", "libpsl"},
    {"zlib", "zlib1g"},
    {"FFmpeg", "libavcodec"},
    {"JSON for Modern C++", "nlohmann-json3"},
    {"Boost", "libboost"},
    // The PDF reader's engine and the document and picture libraries the application links.
    {"Poppler", "libpoppler1"},
    {"x264", "libx264"},
    {"Gumbo", "libgumbo1"},
    {"cmark-gfm", "libcmark-gfm0"},
    {"libzip", "libzip4"},
    {"libpng", "libpng16"},
    {"Fontconfig", "libfontconfig1"},
};

std::string readCopyright(const std::filesystem::path& docRoot, const std::string& prefix) {
  std::vector<std::filesystem::path> candidates;
  std::error_code error;
  for (std::filesystem::directory_iterator it(docRoot, error), end; !error && it != end;
       it.increment(error)) {
    const std::string folder = it->path().filename().string();
    if (folder.starts_with(prefix) && std::filesystem::is_regular_file(it->path() / "copyright"))
      candidates.push_back(it->path() / "copyright");
  }
  if (candidates.empty()) {
    throw std::runtime_error("The licence file of " + prefix + " is not installed under " +
                             docRoot.string());
  }
  std::sort(candidates.begin(), candidates.end());
  std::ifstream in(candidates.front(), std::ios::binary);
  if (!in) throw std::runtime_error("Could not read " + candidates.front().string());
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

std::vector<LicenseEntry> registeredLicenses() {
  std::lock_guard lock(licenseMutex());
  return licenseList();
}

void registerLicense(LicenseEntry entry) {
  std::lock_guard lock(licenseMutex());
  licenseList().push_back(std::move(entry));
}

void registerLinkedLibraryLicenses(std::filesystem::path docRoot) {
  static std::atomic<bool> registered{false};
  if (registered.exchange(true)) return;
  for (const auto& library : kLinkedLibraries) {
    registerLicense(
        LicenseEntry{{library.name}, [docRoot, prefix = std::string(library.packagePrefix)] {
                       return readCopyright(docRoot, prefix);
                     }});
  }
}

}  // namespace tolvara
