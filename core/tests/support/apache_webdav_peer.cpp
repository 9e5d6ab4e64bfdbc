#include "support/apache_webdav_peer.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace tolvara::testing {
namespace fs = std::filesystem;

namespace {

constexpr const char* kModules = "/usr/lib/apache2/modules/";

// An htpasswd line in Apache's "{SHA}" form: Base64 of the SHA-1 of the password.
std::string htpasswdLine(const std::string& user, const std::string& password) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest);
  unsigned char encoded[64] = {};
  EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
  return user + ":{SHA}" + reinterpret_cast<const char*>(encoded) + "\n";
}

}  // namespace

ApacheWebDavPeer::ApacheWebDavPeer(const std::string& user, const std::string& password) {
  const fs::path base = folder_.path();
  for (const auto* name : {"dav", "lock", "run"}) fs::create_directories(base / name);
  // As root Apache serves as www-data, which must reach the tree and write to it.
  fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(base / "dav", fs::perms::all);
  fs::permissions(base / "lock", fs::perms::all);
  folder_.write("htpasswd", htpasswdLine(user, password));

  // The configuration for a given port; Apache needs a port number, so PeerProcess chooses one
  // and tries again when it was taken meanwhile.
  auto configure = [base](int port) {
    std::string config;
    for (const auto* module : {"mpm_prefork", "authz_core", "authn_core", "authn_file",
                               "auth_basic", "authz_user", "dav", "dav_fs", "alias"}) {
      config +=
          std::string("LoadModule ") + module + "_module " + kModules + "mod_" + module + ".so\n";
    }
    config += "ServerName 127.0.0.1\n";
    config += "Listen 127.0.0.1:" + std::to_string(port) + "\n";
    config += "PidFile " + (base / "run" / "apache.pid").string() + "\n";
    config += "DefaultRuntimeDir " + (base / "run").string() + "\n";
    config += "ErrorLog " + (base / "error.log").string() + "\n";
    config += "LogFormat \"%m %U %>s\" plain\n";
    config += "CustomLog " + (base / "access.log").string() + " plain\n";
    config += "LogLevel warn\n";
    // No kept-alive connections, so that stopping does not wait for them to time out.
    config += "KeepAlive Off\n";
    if (::geteuid() == 0) config += "User www-data\nGroup www-data\n";
    config += "DavLockDB " + (base / "lock" / "DavLock").string() + "\n";
    config += "Alias /dav " + (base / "dav").string() + "\n";
    config += "Alias /public " + (base / "dav").string() + "\n";
    config += "<Directory " + (base / "dav").string() + ">\n  Require all granted\n</Directory>\n";
    config +=
        "<Location /dav>\n  Dav On\n  AuthType Basic\n  AuthName \"TOLVARA test\"\n"
        "  AuthBasicProvider file\n  AuthUserFile " +
        (base / "htpasswd").string() + "\n  Require valid-user\n</Location>\n";
    std::ofstream(base / "apache.conf", std::ios::trunc) << config;
    return std::vector<std::string>{"-X", "-f", (base / "apache.conf").string()};
  };

  try {
    process_ = std::make_unique<PeerProcess>("/usr/sbin/apache2", configure,
                                             PeerProcess::Port::chosen, base / "apache.out");
  } catch (const std::exception& failure) {
    throw std::runtime_error(failure.what() + readWholeFile(base / "error.log"));
  }
}

std::string ApacheWebDavPeer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(process_->port()) + path;
}

std::string ApacheWebDavPeer::accessLog() const {
  return readWholeFile(folder_.path() / "access.log");
}

}  // namespace tolvara::testing
