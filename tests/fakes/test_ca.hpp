#pragma once
// TestCa: a throwaway certificate authority made in memory for one test run.
//
// It holds a self-signed CA certificate and one server certificate, signed by it, whose
// subject alternative names are the given host names plus "localhost" and 127.0.0.1. Keys are
// P-256, valid from an hour ago for two days. `write_ca_file` puts the CA in a PEM file for
// SSL_CERT_FILE; `server_context` is a TLS server context presenting the server certificate.
// Nothing here is ever trusted outside the process that points at that file.

#include <filesystem>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace varnel::fakes {

class TestCa {
  public:
    explicit TestCa(const std::vector<std::string>& hosts);
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    std::string ca_pem() const;
    void write_ca_file(const std::filesystem::path& path) const;
    SSL_CTX* server_context() const { return server_context_; }

  private:
    EVP_PKEY* ca_key_ = nullptr;
    X509* ca_cert_ = nullptr;
    EVP_PKEY* server_key_ = nullptr;
    X509* server_cert_ = nullptr;
    SSL_CTX* server_context_ = nullptr;
};

}  // namespace varnel::fakes
