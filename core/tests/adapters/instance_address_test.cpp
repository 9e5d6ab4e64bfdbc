// The one reader of a fediverse server's address that the Lemmy and Misskey sign-in forms share.
#include "adapters/instance_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_exception.h"

namespace tolvara {
namespace {

TEST(InstanceAddress, KeepsSchemeHostAndPortAndRefusesWhatIsNoServer) {
  struct Case {
    std::string input;
    std::optional<std::string> address;  // nothing: refused with `message`
    std::string message{};
  };
  const std::string empty = "Enter your instance, e.g. server.example";
  const std::vector<Case> cases = {
      // A host, a handle or a web address all name the same server.
      {"social.example", "https://social.example"},
      {"  Social.Example  ", "https://social.example"},
      {"@alice@Social.Example", "https://social.example"},
      {"alice@social.example:8443", "https://social.example:8443"},
      {"https://SOCIAL.example/c/news?x=1#top", "https://social.example"},
      {"https://social.example:8443/", "https://social.example:8443"},
      // Servers on this machine may use plain http, with their port.
      {"http://localhost:8536", "http://localhost:8536"},
      {"http://127.0.0.1:9/x", "http://127.0.0.1:9"},
      {"http://dev.localhost", "http://dev.localhost"},
      {"http://key.test:3000", "http://key.test:3000"},
      {"localhost", "https://localhost"},
      // A single word is a name or a typo, never a server on the internet.
      {"lemmy", std::nullopt, "\"lemmy\" is not a valid instance address"},
      {"misskey", std::nullopt, "\"misskey\" is not a valid instance address"},
      {"@alice@lemmy", std::nullopt, "\"@alice@lemmy\" is not a valid instance address"},
      {"https://intranet", std::nullopt, "\"https://intranet\" is not a valid instance address"},
      // The message quotes the field as typed.
      {" lemmy ", std::nullopt, "\" lemmy \" is not a valid instance address"},
      {"ftp://social.example", std::nullopt,
       "\"ftp://social.example\" is not a valid instance address"},
      {"https://", std::nullopt, "\"https://\" is not a valid instance address"},
      {"http://social.example", std::nullopt, "Use an https:// address for your instance"},
      {"http://127.0.0.2", std::nullopt, "Use an https:// address for your instance"},
      {"", std::nullopt, empty},
      {" \t ", std::nullopt, empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    if (c.address) {
      EXPECT_EQ(parseInstanceAddress(c.input, empty), *c.address);
      continue;
    }
    try {
      (void)parseInstanceAddress(c.input, empty);
      ADD_FAILURE() << "accepted";
    } catch (const ConnectException& refused) {
      EXPECT_EQ(refused.message(), c.message);
      EXPECT_EQ(refused.field(), "instance");
    }
  }
}

}  // namespace
}  // namespace tolvara
