// The limit the service is measured against (limit.sh): a minimal Boost.Beast server that does the
// least the same work can do. Like the service it serves on THREADS io threads, one io context each,
// connections dealt out in turn, keep-alive and pipelining; each request is read whole (header and
// body) and answered with the bytes the service itself answers to that path, which it gets from
// files, under the service's content type. No JSON, no token, no store.
//
//   service_beast_limit THREADS PATH=FILE [PATH=FILE ...]
//
// Listens on a free loopback port and prints "listening on http://127.0.0.1:PORT".

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

using Answers = std::map<std::string, std::string, std::less<>>;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const Answers& answers) : stream_(std::move(socket)), answers_(answers) {}
  void start() { read(); }

 private:
  void read() {
    request_ = {};
    http::async_read(stream_, buffer_, request_,
                     beast::bind_front_handler(&Session::onRead, shared_from_this()));
  }

  void onRead(beast::error_code ec, std::size_t) {
    if (ec) return close();
    response_ = {};
    response_.version(request_.version());
    response_.keep_alive(request_.keep_alive());
    const auto it = answers_.find(std::string_view(request_.target().data(), request_.target().size()));
    if (it == answers_.end()) {
      response_.result(http::status::not_found);
    } else {
      response_.set(http::field::content_type, "application/json; charset=utf-8");
      response_.body() = it->second;
    }
    response_.prepare_payload();
    http::async_write(stream_, response_, beast::bind_front_handler(&Session::onWrite, shared_from_this()));
  }

  void onWrite(beast::error_code ec, std::size_t) {
    if (ec || !response_.keep_alive()) return close();
    read();
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  const Answers& answers_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s THREADS PATH=FILE [PATH=FILE ...]\n", argv[0]);
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  if (threads < 1 || threads > 64) return 2;
  Answers answers;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    if (eq == std::string::npos) return 2;
    std::ifstream in(arg.substr(eq + 1), std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", arg.c_str() + eq + 1);
      return 1;
    }
    answers[arg.substr(0, eq)] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (int i = 0; i < threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
  tcp::acceptor acceptor(*contexts[0], tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  std::size_t next = 0;
  std::function<void()> accept = [&] {
    acceptor.async_accept(*contexts[next++ % contexts.size()], [&](beast::error_code ec, tcp::socket socket) {
      if (!ec) {
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<Session>(std::move(socket), answers)->start();
      }
      accept();
    });
  };
  accept();
  std::cout << "listening on http://127.0.0.1:" << acceptor.local_endpoint().port() << std::endl;
  std::vector<std::thread> more;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  for (auto& c : contexts) guards.emplace_back(c->get_executor());
  for (int i = 1; i < threads; ++i) more.emplace_back([&, i] { contexts[i]->run(); });
  contexts[0]->run();
  for (auto& t : more) t.join();
  return 0;
}
