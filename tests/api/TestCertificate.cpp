/*
 * Creates a throwaway certificate authority and a server certificate signed by it, and writes them
 * as PEM files. The constructor does all the work in a fixed order: the authority comes first,
 * because the server's certificate needs its name and key. The helpers report failure by false or
 * null, and the constructor gathers that in ok_. The authority's private key is not written to
 * disk, so nothing more can be signed with it once the constructor has returned.
 */
#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace apitest {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// cert is the certificate being extended and issuer the one that signs it; for the authority both
// are the same object.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  // X509_add_ext stores a copy, so the extension is freed here whether or not adding it worked.
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return added;
}

// Signed by issuer, or self-signed (an authority) when there is none.
Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  // The field counts from 0, so 2 means version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago until a day from now, which tolerates small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  // Without an issuer the certificate names itself, so its subject must already be filled in when
  // it is copied as issuer. The "hash" extension likewise needs the public key set above.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  const bool extended =
      issuer ? addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
                   addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
                   addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth")
             : addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                   addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                   addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (!extended || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

bool writePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok = true;
  if (cert) ok = PEM_write_X509(f, cert) == 1;
  if (key) ok = ok && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose comes first in the condition, so the file is closed even after a failed write, and an
  // error while flushing counts as failure too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

TestCertificate::TestCertificate(const std::filesystem::path& folder) : folder_(folder) {
  Key caKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Key serverKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!caKey || !serverKey) return;
  const Cert ca = makeCertificate(caKey.get(), "SoravaHoro test CA", nullptr, nullptr, 1);
  if (!ca) return;
  const Cert server = makeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2);
  // Stops at the first failure, so ok_ is true only when all three files were written.
  ok_ = server && writePem(caFile(), ca.get(), nullptr) &&
        writePem(certificateFile(), server.get(), nullptr) && writePem(keyFile(), nullptr, serverKey.get());
}

}  // namespace apitest
