// The registered network adapters: platform id to the adapter that serves it. Built once from
// a list and shared by every caller.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/platform_adapter.h"

namespace tolvara {

class AdapterRegistry {
 public:
  AdapterRegistry() = default;
  // Registers each adapter in list order; a duplicate id fails with std::logic_error.
  explicit AdapterRegistry(std::vector<std::shared_ptr<PlatformAdapter>> adapters);

  // Adds the adapter under its id; fails with std::logic_error
  // "Adapter "<id>" registered twice" when the id is taken.
  void add(std::shared_ptr<PlatformAdapter> adapter);
  // Adds the adapter under the given id (test doubles without a full descriptor).
  void add(std::string platformId, std::shared_ptr<PlatformAdapter> adapter);

  // The adapter of the id, or null; never fails.
  [[nodiscard]] std::shared_ptr<PlatformAdapter> lookup(std::string_view platformId) const;
  // The descriptor of the id's adapter, or nothing.
  [[nodiscard]] std::optional<PlatformDescriptor> descriptor(std::string_view platformId) const;
  // Fails with std::logic_error "No adapter registered for platform "<id>"".
  [[nodiscard]] std::shared_ptr<PlatformAdapter> require(std::string_view platformId) const;
  // Sorted case-insensitively by display name; a fresh copy each call.
  [[nodiscard]] std::vector<std::shared_ptr<PlatformAdapter>> all() const;
  [[nodiscard]] std::vector<PlatformDescriptor> descriptors() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<PlatformAdapter>, std::less<>> adapters_;
};

}  // namespace tolvara
