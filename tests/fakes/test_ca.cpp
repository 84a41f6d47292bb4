/*
 * Builds the throwaway CA with OpenSSL. It makes two fresh P-256 keys, a self-signed CA
 * certificate, and a server certificate issued and signed by that CA, then loads the server
 * certificate and key into a TLS server context. make_certificate fills the common fields and
 * add_extension attaches each X.509v3 extension, so every extension must be added before X509_sign
 * is called. A failure caught by check prints the OpenSSL error queue and aborts. The object owns
 * all five OpenSSL handles and frees them in its destructor.
 */
#include "tests/fakes/test_ca.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace varnel::fakes {
namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "test CA: %s failed\n", what);
    ERR_print_errors_fp(stderr);
    std::abort();
}

// The context names both issuer and subject. That lets "hash" derive a subject key identifier from
// the certificate's key, and lets "keyid:always" copy the issuer's subject key identifier.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// An unsigned certificate for `key`; self-issued when `issuer` is null.
X509* make_certificate(EVP_PKEY* key, const char* common_name, long serial, X509* issuer) {
    // A version value of 2 means X.509 v3. The certificate is valid from 3600 seconds before now
    // until 2 * 24 * 3600 = 172800 seconds after.
    X509* cert = X509_new();
    check(cert != nullptr, "X509_new");
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // A self-issued certificate names itself as issuer.
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    return cert;
}

}  // namespace

TestCa::TestCa(const std::vector<std::string>& hosts) {
    ca_key_ = EVP_EC_gen("P-256");
    server_key_ = EVP_EC_gen("P-256");
    check(ca_key_ != nullptr && server_key_ != nullptr, "key generation");

    ca_cert_ = make_certificate(ca_key_, "Varnel throwaway test CA", 1, nullptr);
    // The CA's subject key identifier added here is what the server certificate's authority key
    // identifier copies below, so it must come first.
    add_extension(ca_cert_, ca_cert_, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca_cert_, ca_cert_, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(ca_cert_, ca_cert_, NID_subject_key_identifier, "hash");
    check(X509_sign(ca_cert_, ca_key_, EVP_sha256()) > 0, "CA signature");

    server_cert_ = make_certificate(server_key_, "varnel fake services", 2, ca_cert_);
    std::string names = "DNS:localhost,IP:127.0.0.1";
    for (const std::string& host : hosts) names += ",DNS:" + host;
    add_extension(server_cert_, ca_cert_, NID_subject_alt_name, names);
    add_extension(server_cert_, ca_cert_, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(server_cert_, ca_cert_, NID_ext_key_usage, "serverAuth");
    add_extension(server_cert_, ca_cert_, NID_authority_key_identifier, "keyid:always");
    // Signed with the CA's key, not the server's, so the server certificate chains to the CA.
    check(X509_sign(server_cert_, ca_key_, EVP_sha256()) > 0, "server signature");

    server_context_ = SSL_CTX_new(TLS_server_method());
    check(server_context_ != nullptr, "SSL_CTX_new");
    check(SSL_CTX_use_certificate(server_context_, server_cert_) == 1, "use certificate");
    check(SSL_CTX_use_PrivateKey(server_context_, server_key_) == 1, "use key");
}

// Frees in the reverse order of creation, context first.
TestCa::~TestCa() {
    SSL_CTX_free(server_context_);
    X509_free(server_cert_);
    EVP_PKEY_free(server_key_);
    X509_free(ca_cert_);
    EVP_PKEY_free(ca_key_);
}

// `data` points into the BIO's own memory, so the PEM text is copied out before BIO_free.
std::string TestCa::ca_pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, ca_cert_);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

void TestCa::write_ca_file(const std::filesystem::path& path) const {
    std::ofstream(path, std::ios::binary) << ca_pem();
}

}  // namespace varnel::fakes
