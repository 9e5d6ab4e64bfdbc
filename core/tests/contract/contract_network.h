// One entry of the create contract's table: a network that creates through an API, the fake it
// is published to, and the requests of its create that the hostile proxy answers badly. Each
// family keeps its entries in its own file and registers them with a ContractRegistrar.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/platform_adapter.h"
#include "adapters/sign_in_form.h"
#include "media_hosts/media_host.h"
#include "model/connected_account.h"
#include "model/post_variant.h"
#include "support/hostile_proxy.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

namespace tolvara::contract {

// What a case offers the network it builds: the clock the engine runs on (sleepers move it), a
// folder for media files, and the proxy, where the adapter must send everything.
struct ContractCase {
  testing::ManualClock& clock;
  testing::TempFolder& folder;
  testing::HostileProxy& proxy;
  std::string proxyBase;

  // Call as soon as the fake runs, before the first request (a sign-in) goes to the proxy.
  void forwardTo(const std::string& fakeBase) const { proxy.forwardTo(fakeBase); }

  // A file of `size` bytes in the folder, as an attachment of the post.
  [[nodiscard]] MediaAttachment file(const std::string& id, const std::string& mimeType,
                                     std::size_t size, const std::string& fileName) const;
  // A white PNG of this size, for networks whose fakes read the picture.
  [[nodiscard]] MediaAttachment png(const std::string& id, std::uint32_t width = 64,
                                    std::uint32_t height = 64) const;
  // A context for a call before the case (a sign-in through the proxy).
  [[nodiscard]] std::unique_ptr<AdapterContext> context() const;
  // A sleeper for the adapter's waits: it moves the case's clock instead of waiting.
  [[nodiscard]] std::function<void(std::chrono::microseconds)> sleeper() const;
};

// A network ready for one case: its fake running behind the proxy, the adapter pointed at the
// proxy.
struct ContractSubject {
  std::shared_ptr<void> fake;  // kept alive for the case
  std::shared_ptr<PlatformAdapter> adapter;
  ConnectedAccount account;
  AccountSecrets secrets;
  PostVariant variant;
  std::shared_ptr<MediaHost> mediaHost{};  // where the network fetches files from, if it does
  // Posts the fake holds; when empty, the accepted requests of the last step are counted.
  std::function<int()> storedPosts{};
  // What the create makes besides the post that others can see (a first comment, uploaded
  // files), as the fake holds it, and how many a run where nothing goes wrong makes: never more.
  std::function<int()> storedFollowUps{};
  int followUps = 1;
};

struct ContractNetwork {
  std::string platformId;
  std::string label;  // the first part of each case's name
  // The requests of the create, in the order they are sent; the last one makes the post, unless
  // a follow-up others see comes after it (then `storedPosts` counts the posts).
  std::vector<testing::CreateStep> steps;
  std::function<ContractSubject(ContractCase&)> start;
};

// Every registered entry, in registration order.
[[nodiscard]] const std::vector<ContractNetwork>& contractNetworks();

// Registers its entries while the test program starts.
struct ContractRegistrar {
  explicit ContractRegistrar(std::vector<ContractNetwork> networks);
};

}  // namespace tolvara::contract
