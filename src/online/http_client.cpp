/*
 * Wraps libcurl for every exchange: a Transfer owns one easy handle, configures it from a Request,
 * and gathers headers, body and connection state through its callbacks until finish turns them
 * into a Fetched. fetch runs a Transfer on the caller's thread. fetch_async builds one and queues
 * it to the single AsyncLoop thread, which drives all queued transfers through one multi handle
 * and calls each `done` there. init must run before any handle is made, and every entry point
 * calls it first.
 */
#include "src/online/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "src/base/trim.hpp"
#include "src/base/utf8.hpp"

namespace varnel::http {
namespace {

bool iequals(std::string_view a, std::string_view b) {
    // Compares ASCII letters only; the cast to unsigned char keeps tolower defined for bytes above
    // 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The first non-empty variable of `names`, in order.
const char* first_env(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // A variable set to the empty string is skipped, so the next name in the list is tried.
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

// The proxy for `url` by the usual variables, lower case first. An explicit empty proxy keeps
// libcurl from reading the environment on its own, so this is the only rule in force.
std::string proxy_for(std::string_view url) {
    const bool https = url.size() >= 8 && iequals(url.substr(0, 8), "https://");
    const char* proxy = https ? first_env({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                              : first_env({"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"});
    // An empty string here still goes to CURLOPT_PROXY, which turns the proxy off instead of
    // leaving libcurl to choose one.
    return proxy != nullptr ? proxy : "";
}

// One exchange: the easy handle and everything its callbacks write into.
class Transfer {
  public:
    // Members are initialised in declaration order, so handle_ exists before configure runs in the
    // body.
    explicit Transfer(const Request& request)
        : handle_(curl_easy_init()),
          limit_(request.body_limit),
          connect_timeout_(request.connect_timeout),
          timeout_(request.timeout) {
        configure(request);
    }
    ~Transfer() {
        // The header list is freed after the handle, since the handle points at it until cleanup.
        curl_easy_cleanup(handle_);
        curl_slist_free_all(header_list_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* handle() const { return handle_; }

    // The outcome once libcurl has finished with `code`.
    Fetched finish(CURLcode code) {
        if (code == CURLE_OK) {
            // On success the status is read from the handle; the headers and body were already
            // gathered by the callbacks.
            curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &response_.status);
            return std::move(response_);
        }
        // Error text in order of preference: the body limit, then libcurl's detailed error buffer,
        // then the generic text for the code.
        std::string text =
            over_limit_ ? "response body exceeds the limit of " + std::to_string(limit_) + " bytes"
            : error_[0] != '\0' ? std::string(error_)
                                : std::string(curl_easy_strerror(code));
        // Before the blank line ending the headers, or past the body limit, there is no response.
        // Otherwise, for example a 200 whose connection resets mid-body, the response is returned
        // with the partial body and body_error set.
        if (!headers_done_ || over_limit_) return {quillet::fail(std::move(text)), ended_by(code)};
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &response_.status);
        response_.body_error = std::move(text);
        return std::move(response_);
    }

  private:
    TimeLimit ended_by(CURLcode code) const {
        if (code != CURLE_OPERATION_TIMEDOUT) return TimeLimit::None;
        // Connect timeout 10 s and total 5 s: the total limit fires first, so even a timeout
        // during connecting reports Whole.
        if (connected_ || timeout_ < connect_timeout_) return TimeLimit::Whole;
        return TimeLimit::Connect;
    }

    void configure(const Request& request) {
        curl_easy_setopt(handle_, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request.connect_timeout.count()));
        curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
        // The buffer is a member so it outlives every call that libcurl makes on this handle.
        curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);

        const std::string proxy = proxy_for(request.url);
        // `proxy` is local, which relies on libcurl copying string options when they are set.
        curl_easy_setopt(handle_, CURLOPT_PROXY, proxy.c_str());
        if (const char* no_proxy = first_env({"no_proxy", "NO_PROXY"})) {
            curl_easy_setopt(handle_, CURLOPT_NOPROXY, no_proxy);
        }
        // The CONNECT reply of a proxy is not the server's answer.
        curl_easy_setopt(handle_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (const char* file = first_env({"SSL_CERT_FILE"})) {
            curl_easy_setopt(handle_, CURLOPT_CAINFO, file);
            curl_easy_setopt(handle_, CURLOPT_PROXY_CAINFO, file);
        }
        if (const char* dir = first_env({"SSL_CERT_DIR"})) {
            curl_easy_setopt(handle_, CURLOPT_CAPATH, dir);
            curl_easy_setopt(handle_, CURLOPT_PROXY_CAPATH, dir);
        }

        // libcurl adds these to a POST on its own; the services get only what we send.
        header_list_ = curl_slist_append(header_list_, "Content-Type:");
        header_list_ = curl_slist_append(header_list_, "Expect:");
        for (const std::string& line : request.headers) {
            header_list_ = curl_slist_append(header_list_, line.c_str());
        }
        curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, header_list_);
        if (request.method == Method::Post) {
            // Kept in body_ because CURLOPT_POSTFIELDS points at the data without copying it, so
            // it must live as long as the transfer.
            body_ = request.body;
            curl_easy_setopt(handle_, CURLOPT_POST, 1L);
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body_.size()));
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body_.data());
        }

        curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        // The callbacks receive `this`, which is why Transfer cannot be copied and is held by
        // unique_ptr in the loop.
        curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(handle_, CURLOPT_PREREQFUNCTION, &Transfer::on_connected);
        curl_easy_setopt(handle_, CURLOPT_PREREQDATA, this);
    }

    // Called once the connection is ready (proxy and TLS included), before the request is sent.
    static int on_connected(void* self_ptr, char*, char*, int, int) {
        static_cast<Transfer*>(self_ptr)->connected_ = true;
        return CURL_PREREQFUNC_OK;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
        auto& self = *static_cast<Transfer*>(self_ptr);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new status line: an interim reply (100 Continue) is superseded.
            self.response_.headers.clear();
            self.headers_done_ = false;
        } else if (line == "\r\n" || line == "\n") {
            // The blank line ends the headers; after it, a failed transfer still counts as a
            // response in finish.
            self.headers_done_ = true;
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            self.response_.headers.emplace_back(trim(line.substr(0, colon)),
                                                trim(line.substr(colon + 1)));
        }
        // Returning the full length tells libcurl the line was taken; lines without a colon are
        // dropped silently.
        return size * count;
    }

    // The limit is checked here because a chunked body announces no length up front.
    static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
        auto& self = *static_cast<Transfer*>(self_ptr);
        const size_t n = size * count;
        // With the 1 MiB default, 1,048,000 bytes already held plus a 1,000-byte chunk exceed
        // 1,048,576, so that chunk is refused.
        if (self.response_.body.size() + n > self.limit_) {
            self.over_limit_ = true;
            return 0;  // aborts the transfer with a write error
        }
        self.response_.body.append(data, n);
        return n;
    }

    CURL* handle_;
    curl_slist* header_list_ = nullptr;
    std::string body_;
    std::size_t limit_;
    std::chrono::milliseconds connect_timeout_;
    std::chrono::milliseconds timeout_;
    Response response_;
    bool connected_ = false;
    bool headers_done_ = false;
    bool over_limit_ = false;
    char error_[CURL_ERROR_SIZE] = {};
};

// The thread that drives every asynchronous transfer through one curl multi handle.
class AsyncLoop {
  public:
    static AsyncLoop& instance() {
        // Built on first use with thread-safe static initialisation, so the background thread
        // starts only with the first asynchronous request.
        static AsyncLoop loop;
        return loop;
    }

    void submit(const Request& request, std::function<void(Fetched)> done) {
        // The Transfer, and so the easy handle, is made on the caller's thread; only the queue is
        // touched under the mutex.
        auto transfer = std::make_unique<Transfer>(request);
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back({std::move(transfer), std::move(done)});
        }
        // Wakes the poll in run so the new transfer starts without waiting out the poll timeout.
        curl_multi_wakeup(multi_);
    }

  private:
    struct Pending {
        std::unique_ptr<Transfer> transfer;
        std::function<void(Fetched)> done;
    };

    // thread_ is declared last, so the thread starts only after the multi handle, mutex and queue
    // exist.
    AsyncLoop() : multi_(curl_multi_init()), thread_([this] { run(); }) {}
    ~AsyncLoop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        // Joined before cleanup so the loop never uses a multi handle that has been freed.
        thread_.join();
        curl_multi_cleanup(multi_);
    }

    void run() {
        // Touched only by the loop thread, so it needs no lock.
        std::unordered_map<CURL*, Pending> active;
        for (;;) {
            std::vector<Pending> added;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                // The swap takes every queued request at once and releases the lock before libcurl
                // is called, so submit never waits on network work.
                added.swap(incoming_);
            }
            for (Pending& p : added) {
                CURL* handle = p.transfer->handle();
                curl_multi_add_handle(multi_, handle);
                active.emplace(handle, std::move(p));
            }
            int running = 0;
            curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                // Extracting the node keeps the Pending alive while `done` runs. The Transfer, and
                // its easy handle, is destroyed at the end of the iteration, after removal from
                // the multi handle.
                auto node = active.extract(msg->easy_handle);
                curl_multi_remove_handle(multi_, msg->easy_handle);
                Pending& p = node.mapped();
                // `done` runs on the loop thread, so a slow callback holds up every other transfer
                // in flight.
                p.done(p.transfer->finish(msg->data.result));
            }
            // Waits up to one second, or less on socket activity or a wakeup from submit or the
            // destructor.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        // The process is ending: transfers in flight are abandoned without a call back.
        for (auto& [handle, pending] : active) curl_multi_remove_handle(multi_, handle);
    }

    CURLM* multi_;
    std::mutex mutex_;
    std::vector<Pending> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

void init() {
    static std::once_flag once;
    // call_once makes concurrent first calls run curl_global_init a single time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) return value;
    }
    return {};
}

std::string Response::text() const {
    const std::string type = header("Content-Type");
    std::string charset;
    if (auto at = type.find("charset="); at != std::string::npos) {
        // For "text/html; charset=\"ISO-8859-1\"" this gives ISO-8859-1 once the quotes are
        // erased. With no ';' after it, the length passed to substr goes past the end, and substr
        // stops at the end of the text.
        charset = trim(type.substr(at + 8, type.find(';', at) - at - 8));
        std::erase(charset, '"');
    }
    if (iequals(charset, "iso-8859-1") || iequals(charset, "latin1")) {
        std::string out;
        // Each Latin-1 byte is its own code point, so it is written out directly as UTF-8.
        for (char c : body) append_utf8(out, static_cast<unsigned char>(c));
        return out;
    }
    return utf8_lossy(body);
}

Fetched fetch(const Request& request) {
    init();
    Transfer transfer(request);
    return transfer.finish(curl_easy_perform(transfer.handle()));
}

void fetch_async(Request request, std::function<void(Fetched)> done) {
    init();
    AsyncLoop::instance().submit(request, std::move(done));
}

std::future<Fetched> fetch_async(Request request) {
    auto promise = std::make_shared<std::promise<Fetched>>();
    auto future = promise->get_future();
    fetch_async(std::move(request),
                [promise](Fetched result) { promise->set_value(std::move(result)); });
    return future;
}

Result<std::string> get_small(const std::string& url) {
    Request request;
    request.url = url;
    request.body_limit = kSmallBodyLimit;
    Result<Response> response = fetch(request);
    if (!response.ok()) return quillet::fail(response.error());
    // For get_small a body that broke off is a failure, even though fetch treats it as a response.
    if (response->body_error) return quillet::fail(*response->body_error);
    // Gives text such as "HTTP status 404 Not Found".
    if (response->status >= 400)
        return quillet::fail("HTTP status " + status_text(response->status));
    return std::move(response->body);
}

std::string status_text(long status) {
    static const std::unordered_map<long, const char*> kReasons = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {511, "Network Authentication Required"},
    };
    const auto found = kReasons.find(status);
    // A code missing from the table, such as 299, gives "299".
    return found == kReasons.end() ? std::to_string(status)
                                   : std::to_string(status) + " " + found->second;
}

}  // namespace varnel::http
