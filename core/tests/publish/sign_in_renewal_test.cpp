// Renewing a sign-in before a publish when the network rotates its refresh token: each refresh
// token works once, so a renewal stored twice, lost, or raced by another device must not leave
// the account with keys that no longer work, nor post twice.
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "engine_harness.h"
#include "http/transport_error.h"
#include "publish/publish_service.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing::EngineHarness;

// A token endpoint that hands out a new refresh token with every renewal and refuses the old one.
struct RotatingIssuer {
  int issued = 0;
  std::string refresh = "r0";
  bool loseNextAnswer = false;  // the renewal happens, its answer never arrives
  std::vector<std::string> presented;

  AccountSecrets keys(Timestamp expires) const {
    const std::string n = std::to_string(issued);
    return {{"access_token", "a" + n},
            {"refresh_token", refresh},
            {"expires_at", formatTimestamp(expires)}};
  }
  AccountSecrets renew(const AccountSecrets& from, Timestamp now) {
    presented.push_back(from.at("refresh_token"));
    if (from.at("refresh_token") != refresh) {
      throw AdapterException(
          PublishError{.kind = PublishErrorKind::auth,
                       .message = "The Mastodon sign-in was revoked; reconnect the account"});
    }
    ++issued;
    refresh = "r" + std::to_string(issued);
    if (loseNextAnswer) {
      loseNextAnswer = false;
      throw TransportError("connection reset by peer");
    }
    return keys(now + 2h);
  }
};

class SignInRenewalTest : public ::testing::Test {
 protected:
  EngineHarness h;
  std::shared_ptr<testing::FakeAdapter> net;
  RotatingIssuer issuer;
  std::vector<std::string> postedWith;  // access token of every publish call
  std::string accepted = "a1";          // the access token the network takes

  void SetUp() override {
    net = h.addNetwork("mastodon", "Mastodon");
    net->rotates = true;
    net->onRefresh = [this](const ConnectedAccount&,
                            const AccountSecrets& s) -> std::optional<AccountSecrets> {
      const auto expires = parseTimestamp(s.at("expires_at"));
      if (expires && *expires > h.clock.now() + 5min) return std::nullopt;
      return issuer.renew(s, h.clock.now());
    };
    net->onPublish = [this](const PostVariant&, const ConnectedAccount&, const AccountSecrets& s,
                            AdapterContext&) {
      postedWith.push_back(s.at("access_token"));
      if (s.at("access_token") != accepted) {
        return PublishResult::failure(
            PublishError{.kind = PublishErrorKind::auth, .message = "Your sign-in expired."});
      }
      return PublishResult::ok("s-" + std::to_string(postedWith.size()));
    };
    h.addAccount("a", "mastodon");
    storeKeys("a0", "r0", h.clock.now() - 1min);
  }
  void storeKeys(const std::string& access, const std::string& refresh, Timestamp expires) {
    h.secrets->write("a", {{"access_token", access},
                           {"refresh_token", refresh},
                           {"expires_at", formatTimestamp(expires)}});
  }
  std::string stored(const std::string& key) { return h.secrets->read("a")->at(key); }
  PostTarget publish(PublishService& service, const std::string& postId = "p") {
    if (!h.posts->get(postId)) h.addPost(postId, {"a"});
    service.publish(postId, false, true, false, {});
    return *h.posts->get(postId)->targetFor("a");
  }
};

TEST_F(SignInRenewalTest, ARotatingRenewalGoesThroughTheSyncLease) {
  int leases = 0;
  std::optional<bool> early;
  AccountSecrets leased;
  PublishServiceDependencies d = h.dependencies();
  d.syncLease =
      [&](const ConnectedAccount&, const AccountSecrets& from,
          const std::function<std::optional<AccountSecrets>(const AccountSecrets&)>& renew,
          const std::function<bool(const AccountSecrets&)>& isEarly) {
        ++leases;
        leased = from;
        early = isEarly(from);
        // Another device changed the account while this one waited for the lease.
        auto account = *h.accounts->get("a");
        account.config["server"] = "moved.example";
        h.accounts->upsert(account);
        return renew(from);
      };
  std::string renewedFor;
  auto refresh = net->onRefresh;
  net->onRefresh = [&](const ConnectedAccount& account, const AccountSecrets& s) {
    renewedFor = account.config.value("server", "");
    return refresh(account, s);
  };
  net->onRenewsEarly = [](const AccountSecrets&, Timestamp) { return true; };
  PublishService service(d);

  EXPECT_EQ(publish(service).status, TargetStatus::published);
  EXPECT_EQ(leases, 1);
  EXPECT_EQ(leased.at("refresh_token"), "r0");
  EXPECT_EQ(early, true);
  EXPECT_EQ(renewedFor, "moved.example");  // the renewal read the account again
  EXPECT_EQ(stored("refresh_token"), "r1");
  EXPECT_EQ(postedWith, std::vector<std::string>{"a1"});

  // Without rotating tokens no lease is taken.
  net->rotates = false;
  storeKeys("a1", "r1", h.clock.now() - 1min);
  accepted = "a2";
  EXPECT_EQ(publish(service, "q").status, TargetStatus::published);
  EXPECT_EQ(leases, 1);
  EXPECT_EQ(stored("refresh_token"), "r2");
}

TEST_F(SignInRenewalTest, KeysAnotherDeviceStoredMeanwhileWinOverThisRenewal) {
  auto refresh = net->onRefresh;
  net->onRefresh = [&](const ConnectedAccount& account, const AccountSecrets& s) {
    auto mine = refresh(account, s);
    storeKeys("a-other", "r-other", h.clock.now() + 1h);
    return mine;
  };
  accepted = "a-other";
  PublishService service(h.dependencies());
  EXPECT_EQ(publish(service).status, TargetStatus::published);
  EXPECT_EQ(stored("access_token"), "a-other");
  EXPECT_EQ(stored("refresh_token"), "r-other");
  EXPECT_EQ(postedWith, std::vector<std::string>{"a-other"});
}

TEST_F(SignInRenewalTest, ARefusedSignInRenewsAgainFromAnotherDevicesEndedKeys) {
  storeKeys("a0", "r0", h.clock.now() + 1h);  // looks fine, but the network refuses it
  int forced = 0;
  std::vector<std::string> renewedFrom;
  net->onRefresh = [&](const ConnectedAccount&,
                       const AccountSecrets& s) -> std::optional<AccountSecrets> {
    const auto expires = parseTimestamp(s.at("expires_at"));
    if (expires && *expires > h.clock.now() + 5min) return std::nullopt;
    renewedFrom.push_back(s.at("refresh_token"));
    if (++forced == 1) {
      // Meanwhile another device stored keys that have already ended.
      storeKeys("a-other", "r-other", h.clock.now() - 1min);
      return AccountSecrets{{"access_token", "a-mine"}, {"refresh_token", "r-mine"}};
    }
    return AccountSecrets{{"access_token", "a-final"},
                          {"refresh_token", "r-final"},
                          {"expires_at", formatTimestamp(h.clock.now() + 2h)}};
  };
  accepted = "a-final";
  PublishService service(h.dependencies());
  EXPECT_EQ(publish(service).status, TargetStatus::published);
  EXPECT_EQ(renewedFrom, (std::vector<std::string>{"r0", "r-other"}));
  EXPECT_EQ(stored("refresh_token"), "r-final");
  EXPECT_EQ(postedWith, (std::vector<std::string>{"a0", "a-final"}));
  EXPECT_TRUE(h.logged("@a: the sign-in was refused; renewed it with the stored keys"));
}

TEST_F(SignInRenewalTest, ARefusedEarlyRenewalPostsOnTheTokenThatHasNotEnded) {
  storeKeys("a0", "r-unknown", h.clock.now() + 3min);
  net->onRenewsEarly = [](const AccountSecrets& s, Timestamp now) {
    return *parseTimestamp(s.at("expires_at")) > now;
  };
  accepted = "a0";
  PublishService service(h.dependencies());
  EXPECT_EQ(publish(service).status, TargetStatus::published);
  EXPECT_TRUE(
      h.logged("The Mastodon early renewal was refused; posting on the token that has not ended"));
  EXPECT_EQ(postedWith, std::vector<std::string>{"a0"});
  EXPECT_EQ(stored("refresh_token"), "r-unknown");

  // Once the token has ended, the refusal ends the target and warns on the account.
  h.clock.advance(5min);
  const PostTarget target = publish(service, "q");
  EXPECT_EQ(target.status, TargetStatus::failed);
  EXPECT_EQ(target.result->error->kind, PublishErrorKind::auth);
  EXPECT_EQ(postedWith.size(), 1u);
  EXPECT_EQ(h.accounts->get("a")->lastError,
            "The Mastodon sign-in was revoked; reconnect the account");
}

TEST_F(SignInRenewalTest, ARenewalWhoseAnswerIsLostIsNotRetriedAndPostsNothing) {
  issuer.loseNextAnswer = true;
  PublishService service(h.dependencies());
  PostTarget target = publish(service);
  EXPECT_EQ(target.status, TargetStatus::pending);  // the first attempt may be retried
  EXPECT_TRUE(target.result->error->retryable);
  EXPECT_TRUE(
      target.result->error->message.starts_with("Could not reach Mastodon to renew the sign-in: "))
      << target.result->error->message;
  EXPECT_EQ(issuer.presented, std::vector<std::string>{"r0"});  // tried once, no waits
  EXPECT_TRUE(h.delays.empty());
  EXPECT_EQ(stored("refresh_token"), "r0");
  EXPECT_TRUE(postedWith.empty());

  // The network has moved on to a token this device never saw: the account needs reconnecting.
  h.clock.advance(10min);
  target = publish(service);  // after the back-off
  EXPECT_EQ(target.status, TargetStatus::failed);
  EXPECT_EQ(target.result->error->kind, PublishErrorKind::auth);
  EXPECT_EQ(issuer.presented, (std::vector<std::string>{"r0", "r0"}));
  EXPECT_TRUE(postedWith.empty());
  EXPECT_TRUE(h.accounts->get("a")->lastError);
}

TEST_F(SignInRenewalTest, WhatTheAdapterLearnsAboutTheAccountIsSaved) {
  storeKeys("a1", "r1", h.clock.now() + 1h);
  auto account = *h.accounts->get("a");
  account.config = {{"keep", 1}, {"stale", true}};
  h.accounts->upsert(account);
  net->onPublish = [](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                      AdapterContext& context) {
    context.updateAccountConfig({{"maxChars", 500}, {"stale", nullptr}});
    return PublishResult::ok("s-1");
  };
  PublishService service(h.dependencies());
  EXPECT_EQ(publish(service).status, TargetStatus::published);
  EXPECT_EQ(h.accounts->get("a")->config, (Json{{"keep", 1}, {"maxChars", 500}}));
}

TEST_F(SignInRenewalTest, TheAdapterCanResolveThePostAgainForTheAccountItLearned) {
  storeKeys("a1", "r1", h.clock.now() + 1h);
  bool refuse = false;
  net->onValidate = [&](const PostVariant&) {
    return refuse ? std::vector<ValidationIssue>{{.severity = IssueSeverity::error,
                                                  .code = "text.too_long",
                                                  .message = "Too long.",
                                                  .field = "text"}}
                  : std::vector<ValidationIssue>{};
  };
  std::vector<std::optional<PostVariant>> replanned;
  net->onPublish = [&](const PostVariant&, const ConnectedAccount& account, const AccountSecrets&,
                       AdapterContext& context) {
    ConnectedAccount learned = account;
    learned.config["maxChars"] = 10;
    replanned.push_back(context.replan()(learned));
    refuse = true;
    replanned.push_back(context.replan()(learned));
    refuse = false;
    return PublishResult::ok("s-1");
  };
  PublishService service(h.dependencies());
  EXPECT_EQ(publish(service).status, TargetStatus::published);
  ASSERT_EQ(replanned.size(), 2u);
  ASSERT_TRUE(replanned[0]);
  EXPECT_EQ(replanned[0]->text, "Hello networks");
  EXPECT_FALSE(replanned[1]);
}

}  // namespace
}  // namespace tolvara
