#include "util/registrable_domain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvara {
namespace {

TEST(RegistrableDomain, FollowsThePublicSuffixList) {
  struct Case {
    std::string host;
    std::optional<std::string> domain;
  };
  const std::vector<Case> cases = {
      {"example.com", "example.com"},
      {"www.Example.COM.", "example.com"},
      {"xyz.de", "xyz.de"},
      {"www.xyz.de", "xyz.de"},
      {"shop.example.co.uk", "example.co.uk"},
      {"mysite.azurewebsites.net", "mysite.azurewebsites.net"},
      {"blog.someone.github.io", "someone.github.io"},
      {"co.uk", std::nullopt},
      {"azurewebsites.net", std::nullopt},
      {"localhost", std::nullopt},
      {"127.0.0.1", std::nullopt},
      {"::1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registrableDomain(c.host), c.domain) << c.host;
  }
}

TEST(RegistrableDomain, SameSiteMeansOneOwner) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"example.com", "example.com", true},
      {"example.com", "www.example.com", true},
      {"news.example.com", "blog.example.com", true},
      {"xyz.de", "www.xyz.de", true},
      {"shop.example.co.uk", "www.example.co.uk", true},
      {"EXAMPLE.com.", "example.com", true},
      {"localhost", "localhost", true},
      {"127.0.0.1", "127.0.0.1", true},
      // Different customers of one hosting service.
      {"mysite.azurewebsites.net", "evil.azurewebsites.net", false},
      {"someone.github.io", "other.github.io", false},
      {"example.co.uk", "other.co.uk", false},
      {"example.com", "example.org", false},
      {"example.com", "evil-example.com", false},
      {"blog.example.com", "example.com.attacker.net", false},
      {"127.0.0.1", "localhost", false},
      {"127.0.0.1", "127.0.0.2", false},
      {"localhost", "other.localhost", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameSite(c.a, c.b), c.same) << c.a << " ~ " << c.b;
    EXPECT_EQ(sameSite(c.b, c.a), c.same) << c.b << " ~ " << c.a;
  }
}

}  // namespace
}  // namespace tolvara
