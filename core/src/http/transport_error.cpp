#include "http/transport_error.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "util/byte_size_text.h"

namespace tolvara {

std::string wholeSeconds(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

AnswerTooLarge::AnswerTooLarge(const std::string& host, std::size_t limit)
    : TransportError(host + " sent an answer larger than " +
                     roundedMegabytes(static_cast<std::int64_t>(limit)) + "; it was not read."),
      limit_(limit) {}

bool isConnectFailure(const std::exception& failure) {
  if (dynamic_cast<const TlsHandshakeFailure*>(&failure)) return true;
  const auto* socket = dynamic_cast<const SocketFailure*>(&failure);
  if (!socket) return false;
  if (std::string_view(socket->what()).find("Failed host lookup") != std::string_view::npos) {
    return true;
  }
  // Refused, network unreachable, host unreachable: Linux, macOS/BSD, Windows sockets.
  static constexpr std::array<int, 9> kCodes = {111, 101, 113, 61, 51, 65, 10061, 10051, 10065};
  return std::find(kCodes.begin(), kCodes.end(), socket->osError()) != kCodes.end();
}

}  // namespace tolvara
