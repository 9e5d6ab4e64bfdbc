#include "support/wordpress_peer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace tolvara::testing {
namespace fs = std::filesystem;

namespace {

constexpr const char* kWordPress = "/usr/share/wordpress";

// Runs a program to its end; its output goes to `log`. Throws when it fails.
void runToEnd(const std::vector<std::string>& command, const fs::path& log) {
  std::vector<std::string> owned = command;
  std::vector<char*> argv;
  for (auto& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!std::freopen(log.c_str(), "a", stdout) || !std::freopen(log.c_str(), "a", stderr)) {
      ::_exit(126);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(command.front() + " failed: " + readWholeFile(log));
  }
}

// A PHP script that loads WordPress and runs `body`; what it prints lands in `output`.
std::string runPhp(const fs::path& base, const std::string& body, bool installing) {
  static int counter = 0;
  const std::string name = "script-" + std::to_string(++counter);
  std::ofstream(base / (name + ".php"))
      << "<?php\n"
      << (installing ? "define('WP_INSTALLING', true);\n" : "")
      << "$_SERVER['HTTP_HOST'] = '127.0.0.1';\n"
      << "require '" << (base / "site" / "wp-load.php").string() << "';\n"
      << body << "\n";
  const fs::path output = base / (name + ".out");
  runToEnd({"php", (base / (name + ".php")).string()}, output);
  return readWholeFile(output);
}

}  // namespace

bool WordPressPeer::available() {
  return fs::exists(fs::path(kWordPress) / "wp-settings.php") && fs::exists("/usr/sbin/mariadbd") &&
         fs::exists("/usr/bin/mariadb-install-db") && ::access("/usr/bin/php", X_OK) == 0;
}

WordPressPeer::WordPressPeer() {
  const fs::path base = folder_.path();
  const fs::path socket = base / "mysqld.sock";
  fs::create_directories(base / "db");
  // Its own folder for temporary tables: the shared /tmp is swept and filled by everything else
  // the tests run, and a bootstrap that loses a temporary table there fails.
  fs::create_directories(base / "tmp");
  folder_.write("my.cnf", "[mysqld]\ndatadir=" + (base / "db").string() + "\ntmpdir=" +
                              (base / "tmp").string() + "\nsocket=" + socket.string() +
                              "\npid-file=" + (base / "mysqld.pid").string() +
                              "\nbind-address=127.0.0.1\nuser=root\nskip-log-bin\n"
                              "skip-name-resolve\ninnodb_buffer_pool_size=16M\n"
                              "innodb_log_file_size=4M\n");
  const std::string defaults = "--defaults-file=" + (base / "my.cnf").string();
  runToEnd({"mariadb-install-db", defaults, "--auth-root-authentication-method=normal",
            "--skip-test-db"},
           base / "install-db.log");
  database_ = std::make_unique<PeerProcess>(
      "/usr/sbin/mariadbd",
      [defaults](int port) {
        return std::vector<std::string>{defaults, "--port=" + std::to_string(port)};
      },
      PeerProcess::Port::chosen, base / "mariadb.log");
  runToEnd({"mariadb", "--socket=" + socket.string(), "-uroot", "-e", "CREATE DATABASE wordpress"},
           base / "create-db.log");

  // The package's own files, with a configuration, a content folder and a router of ours.
  const fs::path root = base / "site";
  fs::create_directories(root / "wp-content" / "uploads");
  fs::create_directories(root / "wp-content" / "mu-plugins");
  for (const auto& entry : fs::directory_iterator(kWordPress)) {
    const std::string name = entry.path().filename().string();
    if (name == "wp-admin" || name == "wp-includes") {
      fs::create_directory_symlink(entry.path(), root / name);
    } else if (entry.path().extension() == ".php" && name != "wp-config.php") {
      fs::copy_file(entry.path(), root / name);
    }
  }
  std::ofstream(root / "wp-config.php")
      << "<?php\n"
      << "define('DB_NAME', 'wordpress');\ndefine('DB_USER', 'root');\n"
      << "define('DB_PASSWORD', '');\ndefine('DB_HOST', 'localhost:" << socket.string() << "');\n"
      << "define('DB_CHARSET', 'utf8mb4');\ndefine('DB_COLLATE', '');\n"
      << "foreach (['AUTH_KEY', 'SECURE_AUTH_KEY', 'LOGGED_IN_KEY', 'NONCE_KEY', 'AUTH_SALT',\n"
      << "  'SECURE_AUTH_SALT', 'LOGGED_IN_SALT', 'NONCE_SALT'] as $k) define($k, 'test ' . $k);\n"
      << "$table_prefix = 'wp_';\n"
      // Application passwords over http are allowed only on a local site.
      << "define('WP_ENVIRONMENT_TYPE', 'local');\n"
      << "define('DISABLE_WP_CRON', true);\ndefine('AUTOMATIC_UPDATER_DISABLED', true);\n"
      << "define('WP_HTTP_BLOCK_EXTERNAL', true);\n"
      << "define('WP_CONTENT_DIR', __DIR__ . '/wp-content');\n"
      << "if (!defined('ABSPATH')) define('ABSPATH', __DIR__ . '/');\n"
      << "require_once ABSPATH . 'wp-settings.php';\n";
  // The machine has no mail transport; the installer's welcome mail goes nowhere.
  std::ofstream(root / "wp-content" / "mu-plugins" / "no-mail.php")
      << "<?php\nfunction wp_mail() { return true; }\n";
  // PHP's server runs a script only for its own path: everything else goes to index.php, as
  // Apache's rewrite rules would send it.
  std::ofstream(root / "router.php")
      << "<?php\n$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);\n"
      << "$file = __DIR__ . $path;\n"
      << "if ($path !== '/' && is_file($file)) {\n"
      << "  if (substr($file, -4) !== '.php') return false;\n"
      << "  require $file; return true;\n}\n"
      << "$_SERVER['SCRIPT_NAME'] = '/index.php';\nrequire __DIR__ . '/index.php';\n";

  server_ = std::make_unique<PeerProcess>(
      "php",
      [root](int port) {
        return std::vector<std::string>{"-S", "127.0.0.1:" + std::to_string(port), "-t",
                                        root.string(), (root / "router.php").string()};
      },
      PeerProcess::Port::chosen, base / "php.log");
  const std::string address = site();
  applicationPassword_ = runPhp(
      base,
      "require_once ABSPATH . 'wp-admin/includes/upgrade.php';\n"
      "wp_install('TOLVARA test', 'admin', 'admin@example.test', true, '', 'admin-password');\n"
      "update_option('siteurl', '" +
          address + "');\nupdate_option('home', '" + address +
          "');\n"
          "$user = get_user_by('login', 'admin');\n"
          "list($password) = WP_Application_Passwords::create_new_application_password($user->ID,\n"
          "  array('name' => 'TOLVARA'));\n"
          "echo WP_Application_Passwords::chunk_password($password);\n",
      true);
  usePrettyPermalinks(true);
}

WordPressPeer::~WordPressPeer() = default;

std::string WordPressPeer::site() const {
  return "http://127.0.0.1:" + std::to_string(server_->port());
}

void WordPressPeer::usePrettyPermalinks(bool on) const {
  (void)php(std::string("global $wp_rewrite;\n$wp_rewrite->set_permalink_structure('") +
            (on ? "/%postname%/" : "") + "');\nflush_rewrite_rules();\n");
}

std::string WordPressPeer::php(const std::string& code) const {
  return runPhp(folder_.path(), code, false);
}

std::string WordPressPeer::addUser(const std::string& login, const std::string& role) const {
  return php("$id = wp_insert_user(array('user_login' => '" + login + "', 'user_pass' => 'pass-" +
             login + "', 'user_email' => '" + login + "@example.test', 'role' => '" + role +
             "'));\n"
             "list($password) = WP_Application_Passwords::create_new_application_password($id,\n"
             "  array('name' => 'TOLVARA'));\necho $password;\n");
}

}  // namespace tolvara::testing
