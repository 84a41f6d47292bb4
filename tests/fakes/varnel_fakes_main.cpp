// varnel-fakes: every remote service of Varnel, faked on loopback, for running the real
// program without touching any outside address.
//
// Usage: varnel-fakes [--dir DIR] [--hands HANDS_DIR] [--key-set-delay MS]
//                     [--route HOST PATH_PREFIX STATUS BODY_FILE]...
//
// Starts a FakeServer and a ConnectProxy on ephemeral loopback ports, makes a throwaway CA
// whose server certificate names every host of the compiled-in endpoints, writes the CA to
// DIR/ca.pem (DIR defaults to a new folder under /tmp), then prints, one per line, and flushes:
//     HTTPS_PROXY=http://127.0.0.1:<proxy port>
//     HTTP_PROXY=http://127.0.0.1:<proxy port>
//     SSL_CERT_FILE=<DIR>/ca.pem
//     VARNEL_FAKE_SERVER=http://127.0.0.1:<server port>
//     VARNEL_FAKE_USER_TOKEN=<a sign-in token of the fake user, valid for a day>
//     VARNEL_FAKE_LOOKALIKE_TOKEN=<the same for an account whose address looks like the user's>
//     VARNEL_FAKE_NO_EMAIL_TOKEN=<the same for an account whose e-mail claim is empty>
//     READY
// Export the first three to the program under test (for instance with
// `env $(head -n 3 out.txt) build/release/src/varnel`). Its requests to the endpoints
// then reach the fakes, and any other host is refused by the proxy. Handing the token to
// the program (as the sign-in page would) signs the fake user in.
// Each request that arrives is printed as one JSON object on a line, with the keys "host",
// "method", "target" (raw, as sent), "headers" (an object) and "body".
// Replies: the version endpoint answers a version record saying the build is up to date; the
// hand service answers its requests with the hands HANDS_DIR/hand_*.bin in turn (HandServiceFake;
// HANDS_DIR defaults to the hands generated at build time); the coach answers a well-formed
// request that carries the user's token with an explanation (CoachFake); each --route answers requests for
// HOST whose target starts with PATH_PREFIX with STATUS and the bytes of BODY_FILE, or, for the
// STATUS `hold`, never answers them, holding the connection until the fakes end (a stalled
// service; later routes win); the identity provider serves the key set that the user's token verifies against
// (IdentityProviderFake), with --key-set-delay MS milliseconds after each request for it (a slow
// provider), and a POST to VARNEL_FAKE_SERVER's "/fake-identity/token" whose body is an
// e-mail claim as a JSON text answers a token of an account with that claim, for tests that make the
// claim up; everything else answers 200 with an empty body. Runs until SIGINT or SIGTERM.

#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "src/base/endpoints.hpp"
#include "tests/fakes/coach_fake.hpp"
#include "tests/fakes/connect_proxy.hpp"
#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/hand_service_fake.hpp"
#include "tests/fakes/identity_provider_fake.hpp"
#include "tests/fakes/test_ca.hpp"

namespace {

using varnel::fakes::Reply;

std::string host_of(std::string_view url) {
    if (auto scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    return std::string(url.substr(0, url.find_first_of(":/?")));
}

// The path of `url`, from the first "/" after its host.
std::string path_of(std::string_view url) {
    if (auto scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    const auto slash = url.find('/');
    return slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
}

std::vector<std::string> endpoint_hosts() {
    namespace e = varnel::endpoints;
    std::vector<std::string> hosts;
    for (std::string_view url :
         {e::kTelemetryUrl, e::kSessionUploadUrl, e::kVersionUrl, e::kHandServiceUrl, e::kCoachUrl,
          e::kIdentityUrl, e::kKeySetUrl, e::kSignInUrl}) {
        hosts.push_back(host_of(url));
    }
    return hosts;
}

// The hand_*.bin files of `dir`, in name order.
std::vector<std::vector<std::uint8_t>> read_hands(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("hand_") && name.ends_with(".bin")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::uint8_t>> hands;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        hands.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return hands;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "varnel-fakes: cannot read " << path << "\n";
        std::exit(2);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A sign-in token of the account, issued now and valid for a day.
std::string user_token(const varnel::fakes::IdentityProviderFake& provider,
                       const std::string& user_id, const std::string& email) {
    const std::int64_t now = std::time(nullptr);
    return provider.sign({{"sub", user_id},
                          {"exp", now + 24 * 3600},
                          {"iat", now},
                          {"iss", std::string(varnel::endpoints::kIdentityUrl)},
                          {"email", email}});
}

[[noreturn]] void usage() {
    std::cerr << "usage: varnel-fakes [--dir DIR] [--hands HANDS_DIR] [--key-set-delay MS] "
                 "[--route HOST PATH_PREFIX STATUS BODY_FILE]...\n";
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path dir;
    std::filesystem::path hands_dir = VARNEL_TRAINER_HANDS_DIR;
    std::vector<std::vector<std::string>> routes;
    std::chrono::milliseconds key_set_delay{0};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg == "--hands" && i + 1 < argc) {
            hands_dir = argv[++i];
        } else if (arg == "--key-set-delay" && i + 1 < argc) {
            key_set_delay = std::chrono::milliseconds(std::stoi(argv[++i]));
        } else if (arg == "--route" && i + 4 < argc) {
            routes.push_back({argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]});
            i += 4;
        } else {
            usage();
        }
    }
    if (dir.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnel-fakes-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) usage();
        dir = pattern;
    }
    std::filesystem::create_directories(dir);

    // Signals are taken synchronously below, so block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const std::vector<std::string> hosts = endpoint_hosts();
    varnel::fakes::TestCa ca(hosts);
    const auto ca_file = dir / "ca.pem";
    ca.write_ca_file(ca_file);

    varnel::fakes::FakeServer server;
    Reply version;
    version.headers = {{"Content-Type", "application/json"}};
    version.body =
        R"({"version":"1.1.1","versionReleaseDate":"2026-01-01","releaseNotes":"",)"
        R"("notes":"","minimumVersionRequired":"1.0.0",)"
        R"("minimumReleaseDate":"2026-01-01T00:00:00Z","minimumVersionReleaseNotes":""})";
    const std::string version_url(varnel::endpoints::kVersionUrl);
    server.route(host_of(version_url), "/", version);
    varnel::fakes::HandServiceFake hand_service(server, read_hands(hands_dir),
                                                host_of(varnel::endpoints::kHandServiceUrl));
    const varnel::fakes::IdentityProviderFake identity;
    const std::string token = user_token(identity, "user_fake", "player@varnel.example");
    const std::string key_set_url(varnel::endpoints::kKeySetUrl);
    Reply key_set;
    key_set.headers = {{"Content-Type", "application/json"}};
    key_set.body = identity.key_set({varnel::fakes::IdentityProviderFake::Key::kFirstRsa});
    key_set.delay = key_set_delay;
    server.route(host_of(key_set_url), path_of(key_set_url), key_set);
    varnel::fakes::CoachFake coach(server, token, host_of(varnel::endpoints::kCoachUrl));
    server.route(
        "127.0.0.1", "/fake-identity/token",
        [&identity](const varnel::fakes::RecordedRequest& request) {
            const auto email = nlohmann::json::parse(request.body, nullptr, false);
            if (request.method != "POST" || !email.is_string()) {
                return Reply{400, "expected the e-mail claim as a JSON text\n"};
            }
            return Reply{200, user_token(identity, "user_made_up", email.get<std::string>())};
        });
    for (const auto& r : routes) {
        Reply reply;
        if (r[2] == "hold") {
            reply.mode = Reply::Mode::Stall;
        } else {
            reply.status = std::stoi(r[2]);
            reply.body = read_file(r[3]);
        }
        server.route(r[0], r[1], reply);
    }
    std::mutex print_mutex;
    server.on_request([&](const varnel::fakes::RecordedRequest& request) {
        nlohmann::json headers = nlohmann::json::object();
        for (const auto& [key, value] : request.headers) headers[key] = value;
        const nlohmann::json line = {{"host", request.host()},
                                     {"method", request.method},
                                     {"target", request.target},
                                     {"headers", headers},
                                     {"body", request.body}};
        std::lock_guard lock(print_mutex);
        std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                  << std::endl;
    });
    varnel::fakes::ConnectProxy proxy(hosts, ca, server.port());

    {
        std::lock_guard lock(print_mutex);
        std::cout << "HTTPS_PROXY=" << proxy.url() << "\n"
                  << "HTTP_PROXY=" << proxy.url() << "\n"
                  << "SSL_CERT_FILE=" << ca_file.string() << "\n"
                  << "VARNEL_FAKE_SERVER=" << server.url("") << "\n"
                  << "VARNEL_FAKE_USER_TOKEN=" << token << "\n"
                  << "VARNEL_FAKE_LOOKALIKE_TOKEN="
                  << user_token(
                         identity, "user_lookalike",
                         "victim@varnel.example.account-4471-billing-support-desk.attacker.example")
                  << "\n"
                  << "VARNEL_FAKE_NO_EMAIL_TOKEN=" << user_token(identity, "user_no_email", "")
                  << "\n"
                  << "READY" << std::endl;
    }
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
