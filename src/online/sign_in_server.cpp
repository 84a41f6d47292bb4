#include "src/online/sign_in_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <ctime>
#include <mutex>

#include "src/base/endpoints.hpp"
#include "src/base/log.hpp"
#include "src/base/loggable.hpp"
#include "src/online/loopback_http_server.hpp"
#include "src/online/pending_token.hpp"

namespace varnel {

namespace {

constexpr const char* kPlainText = "text/plain; charset=UTF-8";

spdlog::logger& log() {
    return logger(LogTarget::kAuthServer);
}

// The request as it may be logged: the target cut before the first "?" or
// "token=", and nothing the client sent left able to forge a log line.
std::string request_for_log(const httplib::Request& request) {
    const std::string_view target = request.target;
    return loggable(request.method) + " " +
           loggable(target.substr(0, std::min(target.find('?'), target.find("token="))));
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

// Every value of `name` in the request is `allowed`; true when it has none.
bool only(const httplib::Request& request, const char* name, std::string_view allowed) {
    const auto [first, last] = request.headers.equal_range(name);
    return std::all_of(first, last, [&](const auto& header) { return header.second == allowed; });
}

// The web site sends the browser to "/auth" as a top-level navigation. A
// browser marks a request of any other kind (a fetch, an image, a frame) and
// one a foreign page sends with its origin; a request without these headers
// is not refused, as a browser that knows none of them sends it.
bool navigation_from(const httplib::Request& request, std::string_view website_origin) {
    return only(request, "Sec-Fetch-Dest", "document") &&
           only(request, "Sec-Fetch-Mode", "navigate") && only(request, "Origin", website_origin);
}

}  // namespace

SignInServer::SignInServer(AppHandle& app)
    : app_(app),
      server_(std::make_unique<LoopbackHttpServer>(HttpLimits{}, [](std::string_view reason) {
          log().warn("🚫 Refused a request: {}", reason);
      })) {}

quillet::Result<std::unique_ptr<SignInServer>> SignInServer::bind(std::uint16_t port,
                                                                  AppHandle& app) {
    std::unique_ptr<SignInServer> server(new SignInServer(app));
    LoopbackHttpServer& http = *server->server_;
    auto bound = http.bind_loopback(port);
    if (!bound) return quillet::fail("Failed to start auth server: " + bound.error());
    server->port_ = *bound;

    const std::string own_hosts[] = {"127.0.0.1:" + std::to_string(server->port_),
                                     "localhost:" + std::to_string(server->port_)};
    const std::string website_origin = "https://" + std::string(endpoints::kWebsiteHost);
    AppHandle* events = &server->app_;
    http.set_pre_routing_handler([own_hosts, website_origin, events](
                                     const httplib::Request& request, httplib::Response& response) {
        const std::string_view target = request.target;
        log().info("📥 Received request: {}", request_for_log(request));
        const std::string host = request.get_header_value("Host");
        if (host != own_hosts[0] && host != own_hosts[1]) {
            answer_not_found(response);
        } else if (request.method == "GET" && target.starts_with("/auth")) {
            const auto token = token_in(target);
            if (!navigation_from(request, website_origin)) {
                log().warn("🚫 Refused a sign-in callback: not a navigation from the web site");
                answer_not_found(response);
            } else if (!token) {
                answer(response, 400, "Missing token", kPlainText);
            } else {
                switch (pending_token::store(*token)) {
                case pending_token::Stored::kStored:
                    (void)emit_auth_callback(*events, *token);  // a page that misses it polls
                    answer(response, 200, kSignedInPage, "text/html; charset=utf-8");
                    break;
                case pending_token::Stored::kNotPending:
                    log().warn("🚫 Refused a sign-in callback: no sign-in is waiting for a token");
                    answer_not_found(response);
                    break;
                case pending_token::Stored::kMalformed:
                    log().warn("🚫 Refused a sign-in callback: the token is malformed");
                    answer(response, 400, "Malformed token", kPlainText);
                    break;
                }
            }
        } else if (request.method == "GET" && target == "/poll") {
            // Only whether a token waits: the page collects it with poll_auth_token.
            answer(response, pending_token::token_waiting() ? 200 : 204, "", kPlainText,
                   website_origin);
        } else {
            answer_not_found(response);
        }
        return httplib::Server::HandlerResponse::Handled;
    });
    // Requests that the library refuses before routing (an unknown method, a
    // malformed request line, a body over the limit) reach no route: they are
    // answered like any other unknown request. Routed refusals all have a body.
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            log().info("📥 Received request: {}", request_for_log(request));
            answer_not_found(response);
            return httplib::Server::HandlerResponse::Handled;
        }));
    return server;
}

SignInServer::~SignInServer() = default;

void SignInServer::start() {
    server_->start();
}

namespace {

struct Failure {
    std::mutex mutex;
    std::optional<std::string> text;
};

Failure& failure() {
    static Failure* failure = new Failure;  // read by the page until the process ends
    return *failure;
}

}  // namespace

std::optional<std::string> auth_server_failure() {
    std::lock_guard lock(failure().mutex);
    return failure().text;
}

quillet::Result<void> start_auth_server(AppHandle& app) {
    auto server = SignInServer::bind(endpoints::kSignInCallbackPort, app);
    if (!server) {
        std::lock_guard lock(failure().mutex);
        failure().text = server.error();
        return quillet::fail(server.error());
    }
    log().info("🌐 Auth server started on http://localhost:{}", endpoints::kSignInCallbackPort);
    // Serves until the process ends; nothing waits for it.
    (*server).release()->start();
    return {};
}

}  // namespace varnel
