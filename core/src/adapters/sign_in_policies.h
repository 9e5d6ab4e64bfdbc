// The sign-in lifetime table: per network, and per way of connecting where that changes it.
// Adapters answer `signInPolicyFor` from this one table so the numbers live in one place;
// hand-off accounts have no sign-in and get the empty policy.
#pragma once

#include "model/connected_account.h"
#include "model/sign_in_policy.h"

namespace tolvara::sign_in_policies {

[[nodiscard]] SignInPolicy mastodon(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy pixelfed(const ConnectedAccount& account);
// `hostedDomain`: the hosted WriteFreely service's own domain.
[[nodiscard]] SignInPolicy writeFreely(const ConnectedAccount& account,
                                       const std::string& hostedDomain);
[[nodiscard]] SignInPolicy micropub(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy matrix(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy tumblr(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy x(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy pinterestFor(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy deviantArt(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy dribbble(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy flickr(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy inkbunny(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy emDash(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy ghost(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy wordPress(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy devTo(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy hashnode(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy bluesky(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy discord(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy telegram(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy facebookFor(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy instagramFor(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy lemmy(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy linkedInFor(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy misskey(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy nostr(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy redditFor(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy threadsFor(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy tikTokFor(const ConnectedAccount& account);
[[nodiscard]] SignInPolicy youTubeFor(const ConnectedAccount& account);

}  // namespace tolvara::sign_in_policies
