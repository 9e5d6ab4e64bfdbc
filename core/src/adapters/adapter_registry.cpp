#include "adapters/adapter_registry.h"

#include <algorithm>
#include <stdexcept>

#include "util/ascii.h"

namespace tolvara {

AdapterRegistry::AdapterRegistry(std::vector<std::shared_ptr<PlatformAdapter>> adapters) {
  for (auto& adapter : adapters) add(std::move(adapter));
}

void AdapterRegistry::add(std::shared_ptr<PlatformAdapter> adapter) {
  std::string id = adapter->id();
  add(std::move(id), std::move(adapter));
}

void AdapterRegistry::add(std::string platformId, std::shared_ptr<PlatformAdapter> adapter) {
  std::lock_guard lock(mutex_);
  if (adapters_.contains(platformId)) {
    throw std::logic_error("Adapter \"" + platformId + "\" registered twice");
  }
  adapters_.emplace(std::move(platformId), std::move(adapter));
}

std::shared_ptr<PlatformAdapter> AdapterRegistry::lookup(std::string_view platformId) const {
  std::lock_guard lock(mutex_);
  auto it = adapters_.find(platformId);
  return it == adapters_.end() ? nullptr : it->second;
}

std::optional<PlatformDescriptor> AdapterRegistry::descriptor(std::string_view platformId) const {
  auto adapter = lookup(platformId);
  if (!adapter) return std::nullopt;
  return adapter->descriptor();
}

std::shared_ptr<PlatformAdapter> AdapterRegistry::require(std::string_view platformId) const {
  auto adapter = lookup(platformId);
  if (!adapter) {
    throw std::logic_error("No adapter registered for platform \"" + std::string(platformId) +
                           "\"");
  }
  return adapter;
}

std::vector<std::shared_ptr<PlatformAdapter>> AdapterRegistry::all() const {
  std::vector<std::pair<std::string, std::shared_ptr<PlatformAdapter>>> keyed;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, adapter] : adapters_) keyed.emplace_back(std::string(), adapter);
  }
  for (auto& [key, adapter] : keyed) key = asciiLower(adapter->descriptor().displayName);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::shared_ptr<PlatformAdapter>> sorted;
  for (auto& [key, adapter] : keyed) sorted.push_back(std::move(adapter));
  return sorted;
}

std::vector<PlatformDescriptor> AdapterRegistry::descriptors() const {
  std::vector<PlatformDescriptor> list;
  for (const auto& adapter : all()) list.push_back(adapter->descriptor());
  return list;
}

}  // namespace tolvara
