/*
 * Turns the certificate, key and Diffie-Hellman files named in the options into a ready TLS
 * context, generating missing ones first when asked. The constructor calls createSSLFiles, ignores
 * its result and then loads the files in a fixed order: certificate, key, group parameters. The
 * context is built in a local and handed to the member as the last step, so a failure on the way
 * leaves it null. Failures are written to the given stream, with the reason taken from OpenSSL's
 * per-thread error queue where that library was involved.
 */
#include "tools/server/SSLSocketContext.hpp"
#include "infra/util/OutputStream.hpp"
#include "tools/server/ServerOptions.hpp"
#include <boost/asio/ssl/context.hpp>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Frees an OpenSSL object when the scope ends
template <typename T, void (*release)(T*)>
struct SSLFilesHandle {
    /// The object, null when none
    T* object;
    /// Constructor
    explicit SSLFilesHandle(T* object = nullptr) : object(object) {}
    /// Destructor
    ~SSLFilesHandle() {
        if (object) release(object);
    }
    // A copy would free the same object a second time.
    SSLFilesHandle(const SSLFilesHandle&) = delete;
    SSLFilesHandle& operator=(const SSLFilesHandle&) = delete;
};
using SSLFilesKey = SSLFilesHandle<EVP_PKEY, EVP_PKEY_free>;
using SSLFilesKeyContext = SSLFilesHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using SSLFilesCertificate = SSLFilesHandle<X509, X509_free>;
using SSLFilesBio = SSLFilesHandle<BIO, BIO_free_all>;
//---------------------------------------------------------------------------
/// The text of the oldest queued OpenSSL error; clears the queue
std::string sslErrorText()
// The library's text of the code
{
    // Takes the oldest entry, which is usually the root cause. The rest is dropped so that it
    // can't turn up in the message of a later failure.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    // The queue is empty when the failure didn't come from OpenSSL.
    if (!code) return "unknown error";
    char text[256];
    ERR_error_string_n(code, text, sizeof(text));
    return text;
}
//---------------------------------------------------------------------------
/// Does nothing exist at path, not even a dangling link?
bool sslFileMissing(const std::string& path)
// lstat, so a link counts as present
{
    struct stat status;
    // Errors other than ENOENT, such as EACCES on a parent directory, count as present, so nothing
    // is generated for a path that can't be examined.
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}
//---------------------------------------------------------------------------
/// Writes what a PEM writer puts into a memory BIO to a new file of the
/// given mode; the file is created exclusively and never through a link
bool writeNewPemFile(const std::string& path, mode_t mode, OutputStream& err, const std::function<int(BIO*)>& writer)
// Encode in memory, then create the file and write it out
{
    // Encoding comes before the file is created, so an encoding failure leaves nothing on disk.
    // The writer must return 1 for success.
    SSLFilesBio memory(BIO_new(BIO_s_mem()));
    if (!memory.object || writer(memory.object) != 1) {
        err.writeText(("unable to encode " + path + ": " + sslErrorText()).c_str());
        err.newline();
        return false;
    }
    char* data;
    // data points into the BIO's own buffer and is valid only as long as memory lives.
    long length = BIO_get_mem_data(memory.object, &data);
    // O_EXCL also covers a file that appeared after the caller's sslFileMissing check: open fails
    // instead of overwriting it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        err.writeText(("unable to create " + path).c_str());
        err.newline();
        return false;
    }
    // The umask must not loosen or tighten the mode
    bool ok = ::fchmod(fd, mode) == 0;
    // write may take fewer bytes than offered. With 3000 bytes and a first result of 1000, the
    // next call starts at data + 1000 with 2000 left.
    for (long written = 0; ok && written < length;) {
        ssize_t n = ::write(fd, data + written, static_cast<size_t>(length - written));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too, otherwise the loop could spin without progress.
        ok = n > 0;
        if (ok) written += n;
    }
    // close stands first so that it runs even after a failed write; its own error fails the file
    // as well.
    ok = (::close(fd) == 0) && ok;
    // A partial file must go: the next start would take it for an existing one and keep it.
    if (!ok) {
        ::unlink(path.c_str());
        err.writeText(("unable to write " + path).c_str());
        err.newline();
    }
    return ok;
}
//---------------------------------------------------------------------------
/// A self-signed certificate for localhost
X509* makeSelfSignedCertificate(EVP_PKEY* key)
// Version 3, serial 1, valid from now for 999999 days, signed with SHA-256
{
    // Ownership passes to the caller; the key stays the caller's.
    X509* certificate = X509_new();
    if (!certificate) return nullptr;
    X509_NAME* name = nullptr;
    // Versions count from zero, so 2 means version 3. The chain stops at the first failing call.
    // The subject name is edited in place inside the certificate and then copied as issuer, which
    // makes it self-signed. Signing has to be last because the signature covers all fields set
    // before it; X509_sign returns the signature's size, hence the test for more than 0.
    bool ok = X509_set_version(certificate, 2) && ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1) && X509_gmtime_adj(X509_getm_notBefore(certificate), 0) &&
        X509_time_adj_ex(X509_getm_notAfter(certificate), 999999, 0, nullptr) && X509_set_pubkey(certificate, key) && (name = X509_get_subject_name(certificate)) &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0) && X509_set_issuer_name(certificate, name) &&
        X509_sign(certificate, key, EVP_sha256()) > 0;
    if (!ok) {
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}
//---------------------------------------------------------------------------
/// Reads the private key of an existing key file
EVP_PKEY* readSSLKeyFile(const std::string& path)
// PEM through a file BIO
{
    SSLFilesBio file(BIO_new_file(path.c_str(), "r"));
    if (!file.object) return nullptr;
    // Null for text that isn't a usable key, just as for a file that can't be opened. Without a
    // callback, OpenSSL asks for the passphrase of an encrypted key on the terminal. The caller
    // frees the result.
    return PEM_read_bio_PrivateKey(file.object, nullptr, nullptr, nullptr);
}
//---------------------------------------------------------------------------
/// Writes the failure of one configuration step
void reportBadConfiguration(OutputStream& err, const char* step, const std::string& reason)
// One line naming the step
{
    err.writeText((std::string("bad SSL configuration: ") + step + ": " + reason).c_str());
    err.newline();
    err.flush();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool createSSLFiles(const ServerOptions& options, OutputStream& err)
// Key and certificate, then the group parameters, each only when missing
{
    const std::string& keyPath = options.keyFile.value;
    const std::string& certificatePath = options.certFile.value;
    const std::string& dhPath = options.dhParamFile.value;
    bool ok = true;

    // The certificate decides. If it is missing, one is made for the existing key or for a new
    // one. If only the key is missing, nothing is made, since a new key would not match the
    // certificate.
    if (sslFileMissing(certificatePath)) {
        SSLFilesKey key;
        if (sslFileMissing(keyPath)) {
            key.object = EVP_RSA_gen(4096);
            // The key is written unencrypted, and before the certificate: if the certificate then
            // fails, the next start finds the key and continues from there.
            ok = key.object && writeNewPemFile(keyPath, 0600, err, [&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key.object, nullptr, nullptr, 0, nullptr, nullptr); });
        } else {
            // A key that exists is kept; the certificate is made for it
            key.object = readSSLKeyFile(keyPath);
            if (!key.object) {
                err.writeText(("unable to read " + keyPath + ": " + sslErrorText()).c_str());
                err.newline();
                ok = false;
            }
        }
        // Without a stored key no certificate is written, as the next start would refuse that
        // combination.
        if (ok) {
            SSLFilesCertificate certificate(makeSelfSignedCertificate(key.object));
            ok = certificate.object && writeNewPemFile(certificatePath, 0644, err, [&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.object); });
        }
    } else if (sslFileMissing(keyPath)) {
        err.writeText(("certificate " + certificatePath + " exists without its key " + keyPath + ", not creating one").c_str());
        err.newline();
        ok = false;
    }

    if (sslFileMissing(dhPath)) {
        SSLFilesKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
        SSLFilesKey parameters;
        // Naming a group makes paramgen fill in its fixed values instead of searching for a prime.
        bool generated = context.object && EVP_PKEY_paramgen_init(context.object) == 1 && EVP_PKEY_CTX_set_dh_nid(context.object, NID_ffdhe2048) == 1 &&
            EVP_PKEY_paramgen(context.object, &parameters.object) == 1;
        if (!generated) {
            err.writeText(("unable to generate Diffie-Hellman parameters: " + sslErrorText()).c_str());
            err.newline();
            ok = false;
        } else {
            // The write comes before ok in the conjunction, so it happens even after a key or
            // certificate failure, and that failure is still returned.
            ok = writeNewPemFile(dhPath, 0644, err, [&](BIO* bio) { return PEM_write_bio_Parameters(bio, parameters.object); }) && ok;
        }
    }
    if (!ok) {
        err.writeText("creating necessary SSL files failed, SSL won't work unless manually configured");
        err.newline();
    }
    err.flush();
    return ok;
}
//---------------------------------------------------------------------------
SSLSocketContext::SSLSocketContext(const ServerOptions& options, OutputStream& err)
// Configure a TLS 1.2 context from the files
{
    if (options.createSSLFiles.value) createSSLFiles(options, err);

    auto candidate = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    SSL_CTX* handle = candidate->native_handle();
    SSL_CTX_set_min_proto_version(handle, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(handle, TLS1_2_VERSION);
    candidate->set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_compression | boost::asio::ssl::context::no_sslv3 |
                           boost::asio::ssl::context::no_tlsv1 | boost::asio::ssl::context::no_tlsv1_1);
    // sslErrorText reports the oldest entry, so one left over from earlier work would be given as
    // the reason here.
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(handle, options.certFile.value.c_str()) != 1) {
        reportBadConfiguration(err, "use_certificate_chain_file", sslErrorText());
        return;
    }
    // Must follow the certificate: OpenSSL then compares the two, and a key that doesn't belong to
    // it fails at this step.
    if (SSL_CTX_use_PrivateKey_file(handle, options.keyFile.value.c_str(), SSL_FILETYPE_PEM) != 1) {
        reportBadConfiguration(err, "use_private_key_file", sslErrorText());
        return;
    }
    SSLFilesBio dhFile(BIO_new_file(options.dhParamFile.value.c_str(), "r"));
    // A raw pointer because ownership moves to the context below. A missing file and unreadable
    // contents both end as null and share one report.
    EVP_PKEY* parameters = dhFile.object ? PEM_read_bio_Parameters(dhFile.object, nullptr) : nullptr;
    if (!parameters) {
        reportBadConfiguration(err, "use_tmp_dh_file", sslErrorText());
        return;
    }
    // The context takes the parameters over on success
    if (SSL_CTX_set0_tmp_dh_pkey(handle, parameters) != 1) {
        EVP_PKEY_free(parameters);
        reportBadConfiguration(err, "use_tmp_dh_file", sslErrorText());
        return;
    }
    context = std::move(candidate);
}
//---------------------------------------------------------------------------
SSLSocketContext::~SSLSocketContext()
// Destructor
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
