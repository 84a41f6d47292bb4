#include "src/online/sign_in_server.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

#include "src/base/endpoints.hpp"
#include "src/base/log.hpp"
#include "src/online/pending_token.hpp"

namespace varnel {

namespace {

constexpr const char* kPlainText = "text/plain; charset=UTF-8";

spdlog::logger& log() {
    return logger(LogTarget::kAuthServer);
}

// The target as it may be logged: cut before the first "?" or "token=".
std::string_view loggable(std::string_view target) {
    return target.substr(0, std::min(target.find('?'), target.find("token=")));
}

// The text after the first "token=", up to the next "token=", "&" or the end.
std::optional<std::string> token_in(std::string_view target) {
    const size_t at = target.find("token=");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = target.substr(at + 6);
    return std::string(rest.substr(0, std::min(rest.find('&'), rest.find("token="))));
}

std::string http_date() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

void answer(httplib::Response& response, int status, std::string_view body,
            const char* content_type, const std::string& allowed_origin = "*") {
    response.status = status;
    response.set_header("Access-Control-Allow-Origin", allowed_origin);
    response.set_header("Date", http_date());
    response.set_header("Server", "Varnel");
    response.set_header("Content-Type", content_type);
    response.body = std::string(body);
}

void answer_not_found(httplib::Response& response) {
    answer(response, 404, "Not found", kPlainText);
}

}  // namespace

SignInServer::SignInServer(AppHandle& app) : app_(app), server_(std::make_unique<httplib::Server>()) {}

quillet::Result<std::unique_ptr<SignInServer>> SignInServer::bind(std::uint16_t port,
                                                                  AppHandle& app) {
    std::unique_ptr<SignInServer> server(new SignInServer(app));
    httplib::Server& http = *server->server_;
    // One request at a time, one per connection: an idle browser connection
    // must not hold the one worker.
    http.new_task_queue = [] { return new httplib::ThreadPool(1); };
    http.set_keep_alive_max_count(1);
    // The library's default also sets SO_REUSEPORT, which would let a second
    // instance bind the same port and receive half of the callbacks.
    http.set_socket_options([](socket_t socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    errno = 0;
    const bool bound = port == 0 ? (server->port_ = static_cast<std::uint16_t>(
                                        std::max(0, http.bind_to_any_port("127.0.0.1")))) != 0
                                 : http.bind_to_port("127.0.0.1", port);
    if (!bound) {
        const std::string reason =
            errno != 0 ? std::generic_category().message(errno) : "the port cannot be bound";
        return quillet::fail("Failed to start auth server: " + reason);
    }
    if (port != 0) server->port_ = port;

    const std::string own_hosts[] = {"127.0.0.1:" + std::to_string(server->port_),
                                     "localhost:" + std::to_string(server->port_)};
    const std::string poll_origin = "https://" + std::string(endpoints::kWebsiteHost);
    AppHandle* events = &server->app_;
    http.set_pre_routing_handler([own_hosts, poll_origin, events](const httplib::Request& request,
                                                                  httplib::Response& response) {
        const std::string_view target = request.target;
        log().info("📥 Received request: {} {}", request.method, loggable(target));
        const std::string host = request.get_header_value("Host");
        if (host != own_hosts[0] && host != own_hosts[1]) {
            answer_not_found(response);
        } else if (request.method == "GET" && target.starts_with("/auth")) {
            if (auto token = token_in(target)) {
                pending_token::store(*token);
                (void)emit_auth_callback(*events, *token);  // a page that misses it polls
                answer(response, 200, kSignedInPage, "text/html; charset=utf-8");
            } else {
                answer(response, 400, "Missing token", kPlainText);
            }
        } else if (request.method == "GET" && target == "/poll") {
            const auto token = pending_token::peek();
            answer(response, token ? 200 : 204, token.value_or(""), kPlainText, poll_origin);
        } else {
            answer_not_found(response);
        }
        return httplib::Server::HandlerResponse::Handled;
    });
    return server;
}

SignInServer::~SignInServer() {
    if (!thread_.joinable()) return;
    // A stop that comes before the loop has started is lost, and the loop would
    // then never end.
    while (!server_->is_running() && !finished_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_->stop();
    thread_.join();
}

void SignInServer::start() {
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        finished_ = true;
    });
}

quillet::Result<void> start_auth_server(AppHandle& app) {
    auto server = SignInServer::bind(endpoints::kSignInCallbackPort, app);
    if (!server) return quillet::fail(server.error());
    log().info("🌐 Auth server started on http://localhost:{}", endpoints::kSignInCallbackPort);
    // Serves until the process ends; nothing waits for it.
    (*server).release()->start();
    return {};
}

}  // namespace varnel
