// A sign-in broker for tests that acts as the user's browser: it opens the authorization page
// of a local server, which answers with a redirect, and hands back the address it points to
// without following it. It can also tamper with the answer or give up.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <vector>

#include "auth/auth_broker.h"
#include "auth/oauth_exception.h"
#include "util/url.h"

namespace tolvara::testing {

class RedirectBroker : public AuthBroker {
 public:
  // Changes the address the server redirected to (a wrong state, an error answer).
  std::function<std::string(std::string)> tamper{};
  bool cancel = false;
  std::vector<std::string> opened;  // every authorization address, in order

  std::string authorize(const std::string& authorizationUrl, const std::string& redirectUrl,
                        std::chrono::seconds = std::chrono::seconds(300)) override {
    opened.push_back(authorizationUrl);
    if (cancel) throw AuthCancelled();
    const auto url = Url::parse(authorizationUrl).value();
    httplib::Client client(url.host, url.port.value_or(80));
    const std::string target = url.path + (url.query ? "?" + *url.query : "");
    const auto answer = client.Get(target);
    if (!answer) throw AuthCancelled("The sign-in page did not open");
    std::string result;
    if (answer->status == 302) {
      result = answer->get_header_value("Location");
    } else if (answer->status == 200 && redirectUrl == "urn:ietf:wg:oauth:2.0:oob") {
      // The server shows the code; the user pastes it, without a state.
      result = redirectUrl + "?code=" + answer->body;
    } else {
      throw AuthCancelled("The server refused the sign-in page: " + answer->body);
    }
    return tamper ? tamper(result) : result;
  }
};

}  // namespace tolvara::testing
