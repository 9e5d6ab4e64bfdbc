#include "support/local_web_socket_server.h"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <thread>

namespace tolvara::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using Tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

}  // namespace

struct LocalWebSocketServer::Impl {
  asio::io_context io;
  Tcp::acceptor acceptor{io};
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  WebSocketScript script;
  std::vector<std::string> targets;
  int closedByClient = 0;
  int accepted = 0;

  struct Session : std::enable_shared_from_this<Session>, WebSocketPeer {
    Session(Tcp::socket socket, WebSocketScript script, Impl* owner, int number)
        : ws(std::move(socket)), script(std::move(script)), owner(owner), ordinal(number) {}

    int number() const override { return ordinal; }

    void send(std::string text) override {
      outbox.push_back(std::move(text));
      if (outbox.size() == 1 && !dropped) writeQueued();
    }

    void drop() override {
      dropped = true;
      outbox.clear();
      ErrorCode ignored;
      beast::get_lowest_layer(ws).close(ignored);
    }

    void writeQueued() {
      auto self = shared_from_this();
      ws.text(true);
      ws.async_write(asio::buffer(outbox.front()), [self](const ErrorCode& error, std::size_t) {
        if (error || self->dropped) return;
        self->outbox.pop_front();
        if (!self->outbox.empty()) self->writeQueued();
      });
    }

    void start() {
      auto self = shared_from_this();
      if (!script.handshake) {
        // Read the upgrade request and sit on it.
        ws.next_layer().async_read_some(asio::buffer(scratch),
                                        [self](const ErrorCode&, std::size_t) { self->holdRaw(); });
        return;
      }
      beast::http::async_read(ws.next_layer(), buffer, request,
                              [self](const ErrorCode& error, std::size_t) {
                                if (error) return;
                                {
                                  const std::lock_guard lock(self->owner->mutex);
                                  self->owner->targets.emplace_back(self->request.target());
                                }
                                self->ws.async_accept(self->request, [self](const ErrorCode& e) {
                                  if (!e) self->writeNext();
                                });
                              });
    }

    void holdRaw() {
      auto self = shared_from_this();
      ws.next_layer().async_read_some(asio::buffer(scratch),
                                      [self](const ErrorCode& error, std::size_t) {
                                        if (!error) self->holdRaw();
                                      });
    }

    void writeNext() {
      auto self = shared_from_this();
      if (next < script.frames.size()) {
        ws.binary(script.frames[next].binary);
        ws.async_write(asio::buffer(script.frames[next].text),
                       [self](const ErrorCode& error, std::size_t) {
                         if (error) return;
                         ++self->next;
                         self->writeNext();
                       });
        return;
      }
      if (script.closeAfter) {
        ws.async_close(websocket::close_code::normal, [self](const ErrorCode&) {});
        return;
      }
      hold();
    }

    void hold() {
      auto self = shared_from_this();
      ws.async_read(buffer, [self](const ErrorCode& error, std::size_t) {
        if (error) {
          if (self->dropped) return;
          const std::lock_guard lock(self->owner->mutex);
          ++self->owner->closedByClient;
          return;
        }
        const std::string frame = beast::buffers_to_string(self->buffer.data());
        self->buffer.consume(self->buffer.size());
        if (self->script.respond) self->script.respond(frame, *self);
        if (!self->dropped) self->hold();
      });
    }

    websocket::stream<Tcp::socket> ws;
    WebSocketScript script;
    Impl* owner;
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> request;
    std::array<char, 4096> scratch{};
    std::size_t next = 0;
    int ordinal;
    std::deque<std::string> outbox;  // frames the responder sent, the first one being written
    bool dropped = false;
  };

  void accept() {
    acceptor.async_accept([this](const ErrorCode& error, Tcp::socket socket) {
      if (error) return;
      WebSocketScript current;
      int number = 0;
      {
        const std::lock_guard lock(mutex);
        current = script;
        number = ++accepted;
      }
      std::make_shared<Session>(std::move(socket), std::move(current), this, number)->start();
      accept();
    });
  }
};

LocalWebSocketServer::LocalWebSocketServer() : impl_(std::make_shared<Impl>()) {
  const Tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

LocalWebSocketServer::~LocalWebSocketServer() {
  impl_->io.stop();
  impl_->thread.join();
}

void LocalWebSocketServer::setScript(WebSocketScript script) {
  const std::lock_guard lock(impl_->mutex);
  impl_->script = std::move(script);
}

std::string LocalWebSocketServer::url(const std::string& path) const {
  return "ws://127.0.0.1:" + std::to_string(impl_->port) + path;
}

std::vector<std::string> LocalWebSocketServer::targets() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->targets;
}

int LocalWebSocketServer::closedByClient() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->closedByClient;
}

}  // namespace tolvara::testing
