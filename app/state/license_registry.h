// The application's licence page: which packages it carries and their licence texts, each text
// produced when the page reads it (it may fail then, for example when a notice file is missing).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tolvara {

struct LicenseEntry {
  std::vector<std::string> packages;
  std::function<std::string()> text;
};

// Every entry registered so far, in order.
[[nodiscard]] std::vector<LicenseEntry> registeredLicenses();
void registerLicense(LicenseEntry entry);

// The libraries this build links, each with the copyright file its installed package keeps
// under `docRoot` (one folder per package); registers once per run.
void registerLinkedLibraryLicenses(std::filesystem::path docRoot = "/usr/share/doc");

}  // namespace tolvara
