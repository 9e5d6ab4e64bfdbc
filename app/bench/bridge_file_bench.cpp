// A 300 MB job file served by the browser bridge to a paired browser over loopback: the process's
// peak memory while it goes out, against reading the same file whole and copying it once into
// an answer, as a route that sends a file in one piece must.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "bench_result.h"
#include "platform/bridge_server.h"
#include "storage/in_memory_secret_store.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvara;

constexpr std::int64_t kFileSize = 300LL << 20;

// The process's peak resident memory since the last reset, in bytes.
std::int64_t peakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}

void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::int64_t resident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Reads the answer to `request` and counts its bytes without keeping them.
std::int64_t fetch(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::int64_t total = 0;
  char buffer[64 * 1024];
  for (;;) {
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    total += n;
  }
  ::close(fd);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir data;
  const fs::path media = fs::path(data.path().toStdString()) / "media";
  fs::create_directories(media);
  const fs::path video = media / "clip.mp4";
  {
    // Sparse, so the bench costs no disk; the bytes still go through every step.
    const int fd = ::open(video.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0 || ::ftruncate(fd, kFileSize) != 0) return 1;
    ::close(fd);
  }

  const int port = freePort();
  IoBrowserBridgeOptions options;
  options.ports = {port};
  options.launcher = BrowserLauncher{};
  options.log = Logger("bench");
  IoBrowserBridge bridge(std::make_shared<InMemorySecretStore>(), media, options);
  bridge.start();
  while (!bridge.browsers().loaded()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const std::string token = "bench-token-bench-token-bench-token-bench-t";
  bridge.browsers().add({"Bench", token, {}, {}, std::nullopt, std::nullopt});
  MediaAttachment clip;
  clip.id = "clip";
  clip.path = video.string();
  clip.mimeType = "video/mp4";
  clip.sizeBytes = kFileSize;
  BrowserJobRequest request;
  request.page = "https://www.youtube.com/upload";
  request.platformId = "youtube";
  request.media = {clip};
  const auto job = bridge.createJob(request);
  const std::string get = "GET /v1/job/" + job->id +
                          "/media/0 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nAuthorization: bearer " + token + "\r\nConnection: close\r\n\r\n";

  const std::int64_t before = resident();
  resetPeak();
  std::atomic<std::int64_t> received{0};
  std::atomic<bool> done{false};
  QElapsedTimer clock;
  clock.start();
  std::thread client([&] {
    received = fetch(port, get);
    done = true;
  });
  std::size_t held = 0;
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    held = std::max(held, bridge.heldBytes());
  }
  client.join();
  const double servedMs = static_cast<double>(clock.elapsed());
  const std::int64_t served = peakResident() - before;

  // The same file read whole and copied once into an answer.
  resetPeak();
  const std::int64_t wholeBefore = resident();
  std::int64_t wholePeak = 0;
  {
    std::ifstream in(video, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QByteArray answer = QByteArray::fromStdString(bytes);
    volatile char last = answer.isEmpty() ? '\0' : answer.back();  // keeps the copy made
    (void)last;
    wholePeak = peakResident() - wholeBefore;
  }

  std::printf(
      "bridge file, %lld MB served to a paired browser: %lld bytes received in %.0f ms; "
      "peak memory +%.1f MB, bridge held at most %.0f KB\n",
      static_cast<long long>(kFileSize >> 20), static_cast<long long>(received.load()), servedMs,
      static_cast<double>(served) / (1 << 20), static_cast<double>(held) / 1024);
  std::printf("  against reading it whole and copying it once: peak memory +%.1f MB\n",
              static_cast<double>(wholePeak) / (1 << 20));
  bridge.dispose();
  // The answer's headers come on top of the file's bytes.
  tolvara::bench::Results results("app_bridge_file_bench");
  results.check("whole file received", received.load() > kFileSize);
  // The bridge streams a chunk at a time and reads the next once the socket took the last.
  results.atMost("bridge held at most", static_cast<double>(held) / 1024,
                 2.0 * tolvara::kBridgeFileChunk / 1024, "KB", 0);
  results.atMost("peak memory serving / reading whole",
                 wholePeak > 0 ? static_cast<double>(served) / static_cast<double>(wholePeak) : -1,
                 0.1, "×", 2);
  return results.exitStatus();
}
