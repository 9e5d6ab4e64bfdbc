// A small world for the composer: networks with chosen rules, accounts on them, settings and
// stored posts, handed to the composer as its inputs.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "adapters/platform_adapter.h"
#include "adapters/sign_in_form.h"
#include "model/connected_account.h"
#include "model/post.h"
#include "model/publish_result.h"
#include "state/app_settings.h"
#include "state/composer/composer_notifier.h"

namespace tolvara::composer_testing {

class FakeNetwork : public PlatformAdapter {
 public:
  FakeNetwork(PlatformDescriptor descriptor, bool stories)
      : descriptor_(std::move(descriptor)), stories_(stories) {}
  [[nodiscard]] const PlatformDescriptor& descriptor() const override { return descriptor_; }
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override {
    if (!forAccount) return std::nullopt;
    return forAccount(account);
  }
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override { return {ConnectSpec{}}; }
  [[nodiscard]] ConnectResult connect(PlatformTier, const FormValues&, AdapterContext&) override {
    throw std::logic_error("not used");
  }
  [[nodiscard]] bool supportsStories(const ConnectedAccount&) const override { return stories_; }
  [[nodiscard]] PhotoFit photoFit(const ConnectedAccount& account) const override {
    return fit ? *fit : PlatformAdapter::photoFit(account);
  }
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override {
    ++validations;
    auto issues = PlatformAdapter::validate(variant, account);
    if (extraIssues) {
      auto more = extraIssues(variant);
      issues.insert(issues.end(), more.begin(), more.end());
    }
    return issues;
  }

  mutable std::atomic<int> validations{0};
  // The account's own description, when it differs from the network's.
  std::function<PlatformDescriptor(const ConnectedAccount&)> forAccount;
  std::function<std::vector<ValidationIssue>(const PostVariant&)> extraIssues;
  std::optional<PhotoFit> fit;  // the network's own photo rule

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant&, const ConnectedAccount&,
                                          const AccountSecrets&, AdapterContext&) override {
    return PublishResult::ok("remote");
  }

 private:
  PlatformDescriptor descriptor_;
  bool stories_;
};

// "feedy": text, up to 4 photos and a video, stories. "picsy": every post needs a photo (JPEG).
// "vidsy": a video site. "arty": an art site. "chatty": text and photos, no stories.
inline std::shared_ptr<AdapterRegistry> fakeRegistry() {
  auto registry = std::make_shared<AdapterRegistry>();
  auto make = [](std::string id, std::string name) {
    PlatformDescriptor d;
    d.id = id;
    d.displayName = std::move(name);
    d.media.maxImages = 4;
    d.media.maxVideos = 1;
    d.media.imageTypes = {"image/jpeg", "image/png"};
    d.media.videoTypes = {"video/mp4"};
    d.text.maxLength = 500;
    return d;
  };
  auto feedy = make("feedy", "Feedy");
  auto picsy = make("picsy", "Picsy");
  picsy.media.mediaRequired = true;
  picsy.media.maxVideos = 0;
  auto vidsy = make("vidsy", "Vidsy");
  vidsy.categories = {PlatformCategory::video};
  vidsy.media.maxImages = 0;
  vidsy.media.mediaRequired = true;
  auto arty = make("arty", "Arty");
  arty.categories = {PlatformCategory::art};
  arty.media.mediaRequired = true;
  auto chatty = make("chatty", "Chatty");
  auto discord = make("discord", "Discord");
  registry->add(std::make_shared<FakeNetwork>(feedy, true));
  registry->add(std::make_shared<FakeNetwork>(picsy, false));
  registry->add(std::make_shared<FakeNetwork>(vidsy, false));
  registry->add(std::make_shared<FakeNetwork>(arty, false));
  registry->add(std::make_shared<FakeNetwork>(chatty, false));
  registry->add(std::make_shared<FakeNetwork>(discord, false));
  return registry;
}

inline ConnectedAccount account(std::string id, std::string platform, bool enabled = true,
                                PlatformTier tier = PlatformTier::openApi) {
  ConnectedAccount a;
  a.id = std::move(id);
  a.platformId = std::move(platform);
  a.displayName = a.id;
  a.enabled = enabled;
  a.tier = tier;
  return a;
}

inline MediaAttachment medium(std::string id, std::string mime = "image/jpeg") {
  MediaAttachment m;
  m.id = id;
  m.path = "/media/" + id;
  m.mimeType = std::move(mime);
  m.sizeBytes = 1000;
  return m;
}

// The composer's inputs over values the test changes.
struct ComposerWorld {
  std::vector<ConnectedAccount> accounts{};
  AppSettings settings{};
  std::shared_ptr<AdapterRegistry> registry = fakeRegistry();
  std::optional<std::vector<Post>> posts{};
  int settingsUpdates = 0;

  ComposerInputs inputs() {
    ComposerInputs in;
    in.accounts = [this]() -> const std::vector<ConnectedAccount>& { return accounts; };
    in.settings = [this]() -> const AppSettings& { return settings; };
    in.registry = [this] { return std::shared_ptr<const AdapterRegistry>(registry); };
    in.posts = [this]() -> const std::vector<Post>* { return posts ? &*posts : nullptr; };
    in.updateSettings = [this](std::function<AppSettings(const AppSettings&)> change) {
      settings = change(settings);
      ++settingsUpdates;
    };
    return in;
  }
};

}  // namespace tolvara::composer_testing
