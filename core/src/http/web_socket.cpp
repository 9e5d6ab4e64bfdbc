#include "http/web_socket.h"

#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>
#include <utility>

#include "util/cancellation_signal.h"
#include "util/url.h"

namespace tolvara {

WebSocketConnection::~WebSocketConnection() = default;

namespace {

namespace beast = boost::beast;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using Tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;
// The streams are Asio's own sockets, not Beast's timed streams: the opening's time limit is the
// io context's (runOpening), and a timed stream's timers cost a third of this file's compile time.

constexpr auto kCloseWait = std::chrono::seconds(2);
// A frame the io thread has not written within this time counts as a failed write.
constexpr auto kWriteWait = std::chrono::seconds(10);

template <typename Stream>
class BeastWebSocketConnection final : public WebSocketConnection {
 public:
  BeastWebSocketConnection(std::unique_ptr<asio::io_context> io,
                           std::unique_ptr<asio::ssl::context> tls,
                           std::unique_ptr<websocket::stream<Stream>> socket)
      : io_(std::move(io)),
        tls_(std::move(tls)),
        socket_(std::move(socket)),
        guard_(asio::make_work_guard(*io_)) {}

  ~BeastWebSocketConnection() override {
    close();
    // The socket goes before the io context it belongs to.
    socket_.reset();
  }

  void listen(Handlers handlers) override {
    handlers_ = std::move(handlers);
    asio::post(*io_, [this] { readNext(); });
    thread_ = std::thread([this] { io_->run(); });
  }

  void send(const std::string& text) override {
    if (closed_.load() || ended_.load()) throw std::runtime_error("connection closed");
    if (io_->get_executor().running_in_this_thread()) {
      // A handler answering the peer: queue it, the io thread writes it next.
      enqueue(text, nullptr);
      return;
    }
    auto done = std::make_shared<std::promise<ErrorCode>>();
    std::future<ErrorCode> written = done->get_future();
    asio::post(*io_, [this, text, done] { enqueue(text, done); });
    if (written.wait_for(kWriteWait) != std::future_status::ready)
      throw std::runtime_error("write timed out");
    if (const ErrorCode error = written.get()) throw std::runtime_error(error.message());
  }

  void close() override {
    if (closed_.exchange(true)) return;
    if (!thread_.joinable()) return;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    asio::post(*io_, [this, done] {
      if (ended_.load()) {
        done->set_value();
        return;
      }
      socket_->async_close(websocket::close_code::normal,
                           [done](const ErrorCode&) { done->set_value(); });
    });
    (void)finished.wait_for(kCloseWait);
    guard_.reset();
    io_->stop();
    thread_.join();
  }

 private:
  struct Write {
    std::string text;
    std::shared_ptr<std::promise<ErrorCode>> done;
  };

  void enqueue(const std::string& text, std::shared_ptr<std::promise<ErrorCode>> done) {
    if (ended_.load()) {
      if (done) done->set_value(asio::error::not_connected);
      return;
    }
    writes_.push_back(Write{text, std::move(done)});
    if (writes_.size() == 1) writeNext();
  }

  void writeNext() {
    socket_->text(true);
    socket_->async_write(asio::buffer(writes_.front().text),
                         [this](const ErrorCode& error, std::size_t) {
                           Write finished = std::move(writes_.front());
                           writes_.pop_front();
                           if (finished.done) finished.done->set_value(error);
                           if (!writes_.empty()) writeNext();
                         });
  }

  void readNext() {
    socket_->async_read(buffer_, [this](const ErrorCode& error, std::size_t) {
      if (error) {
        ended_.store(true);
        if (!closed_.load() && handlers_.onEnd) {
          handlers_.onEnd(error == websocket::error::closed ? std::nullopt
                                                            : std::optional(error.message()));
        }
        return;
      }
      if (socket_->got_text() && handlers_.onMessage)
        handlers_.onMessage(beast::buffers_to_string(buffer_.data()));
      buffer_.consume(buffer_.size());
      readNext();
    });
  }

  std::unique_ptr<asio::io_context> io_;
  std::unique_ptr<asio::ssl::context> tls_;
  std::unique_ptr<websocket::stream<Stream>> socket_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  Handlers handlers_;
  beast::flat_buffer buffer_;
  std::deque<Write> writes_;  // io thread only
  std::atomic<bool> closed_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

struct WebSocketAddress {
  bool tls = false;
  std::string host;
  std::string port;
  std::string hostHeader;
  std::string target;
};

WebSocketAddress webSocketAddressOf(const std::string& url) {
  const auto address = Url::parse(url);
  if (!address || (address->scheme != "ws" && address->scheme != "wss") || address->host.empty())
    throw std::runtime_error("not a ws:// or wss:// address");
  WebSocketAddress out;
  out.tls = address->scheme == "wss";
  out.host = address->host;
  out.port = std::to_string(address->port.value_or(out.tls ? 443 : 80));
  const bool literal6 = address->host.find(':') != std::string::npos;
  out.hostHeader = literal6 ? "[" + address->host + "]" : address->host;
  if (address->port) out.hostHeader += ":" + std::to_string(*address->port);
  out.target = address->path.empty() ? "/" : address->path;
  if (address->query) out.target += "?" + *address->query;
  return out;
}

// Runs the opening steps on `io` in this thread until they end or the time is up.
void runOpening(asio::io_context& io, std::chrono::milliseconds timeout, const bool& finished,
                const ErrorCode& failure, const CancellationSignal* cancel) {
  {
    CancellationSignal::Registration stop;
    if (cancel != nullptr) stop = cancel->onCancel([&io] { io.stop(); });
    io.run_for(timeout);
  }
  if (cancel != nullptr && cancel->isCancelled()) throw std::runtime_error("cancelled");
  if (!finished) throw WebSocketConnectTimeout();
  if (failure) throw std::runtime_error(failure.message());
  io.restart();
}

template <typename Stream, typename Secure>
void openSocket(asio::io_context& io, websocket::stream<Stream>& socket,
                const WebSocketAddress& address, std::chrono::milliseconds timeout,
                const CancellationSignal* cancel, Secure&& secure) {
  Tcp::resolver resolver(io);
  bool finished = false;
  ErrorCode failure;
  auto finish = [&](const ErrorCode& error) {
    failure = error;
    finished = true;
  };
  auto handshake = [&] { socket.async_handshake(address.hostHeader, address.target, finish); };
  resolver.async_resolve(address.host, address.port,
                         [&](const ErrorCode& error, const Tcp::resolver::results_type& results) {
                           if (error) return finish(error);
                           asio::async_connect(
                               beast::get_lowest_layer(socket), results,
                               [&](const ErrorCode& connectError, const Tcp::endpoint&) {
                                 if (connectError) return finish(connectError);
                                 secure(finish, handshake);
                               });
                         });
  runOpening(io, timeout, finished, failure, cancel);
}

}  // namespace

std::unique_ptr<WebSocketConnection> openWebSocket(const std::string& url,
                                                   std::chrono::milliseconds timeout,
                                                   const CancellationSignal* cancel) {
  const WebSocketAddress address = webSocketAddressOf(url);
  auto io = std::make_unique<asio::io_context>();
  if (!address.tls) {
    auto socket = std::make_unique<websocket::stream<Tcp::socket>>(*io);
    openSocket(*io, *socket, address, timeout, cancel, [](auto&, auto& handshake) { handshake(); });
    return std::make_unique<BeastWebSocketConnection<Tcp::socket>>(std::move(io), nullptr,
                                                                   std::move(socket));
  }
  auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  tls->set_default_verify_paths();
  tls->set_verify_mode(asio::ssl::verify_peer);
  using Secure = asio::ssl::stream<Tcp::socket>;
  auto socket = std::make_unique<websocket::stream<Secure>>(*io, *tls);
  Secure& stream = socket->next_layer();
  stream.set_verify_callback(asio::ssl::host_name_verification(address.host));
  if (!SSL_set_tlsext_host_name(stream.native_handle(), address.host.c_str()))
    throw std::runtime_error("could not set the TLS server name");
  openSocket(*io, *socket, address, timeout, cancel, [&stream](auto& finish, auto& handshake) {
    // The steps live in openSocket's frame, which outlasts every handler run inside it.
    stream.async_handshake(
        asio::ssl::stream_base::client,
        [finishStep = &finish, handshakeStep = &handshake](const ErrorCode& error) {
          if (error) return (*finishStep)(error);
          (*handshakeStep)();
        });
  });
  return std::make_unique<BeastWebSocketConnection<Secure>>(std::move(io), std::move(tls),
                                                            std::move(socket));
}

std::optional<std::string> webSocketFirstMessage(const std::string& url,
                                                 std::chrono::milliseconds timeout,
                                                 const CancellationSignal* cancel) {
  struct Waiting {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> message;
    bool ended = false;
    std::optional<std::string> error;
    bool cancelled = false;
  };
  std::unique_ptr<WebSocketConnection> connection;
  try {
    connection = openWebSocket(url, timeout, cancel);
  } catch (const std::exception&) {
    if (cancel != nullptr && cancel->isCancelled()) return std::nullopt;
    throw;
  }
  // Shared with the handlers, which run on the connection's thread until it is closed.
  auto waiting = std::make_shared<Waiting>();
  connection->listen(
      WebSocketConnection::Handlers{.onMessage =
                                        [waiting](const std::string& text) {
                                          const std::lock_guard lock(waiting->mutex);
                                          if (!waiting->message) waiting->message = text;
                                          waiting->changed.notify_all();
                                        },
                                    .onEnd =
                                        [waiting](const std::optional<std::string>& error) {
                                          const std::lock_guard lock(waiting->mutex);
                                          waiting->ended = true;
                                          waiting->error = error;
                                          waiting->changed.notify_all();
                                        }});
  CancellationSignal::Registration wake;
  if (cancel != nullptr) {
    wake = cancel->onCancel([waiting] {
      const std::lock_guard lock(waiting->mutex);
      waiting->cancelled = true;
      waiting->changed.notify_all();
    });
  }
  std::unique_lock lock(waiting->mutex);
  const bool settled = waiting->changed.wait_for(lock, timeout, [&] {
    return waiting->message.has_value() || waiting->ended || waiting->cancelled;
  });
  const std::optional<std::string> message = waiting->message;
  const std::optional<std::string> error = waiting->error;
  const bool cancelled = waiting->cancelled;
  lock.unlock();
  wake = {};
  connection->close();
  if (message) return message;
  if (cancelled) return std::nullopt;
  if (!settled) throw std::runtime_error("no message within the time allowed");
  throw std::runtime_error(error ? "connection failed: " + *error
                                 : std::string("connection closed before a message"));
}

}  // namespace tolvara
