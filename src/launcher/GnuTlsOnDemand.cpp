// The command-line program does not link GnuTLS. Mapping it and the seven libraries
// behind it (nettle, gmp, p11-kit, ...) took about 4 ms and 2 MB of every run, and
// most runs need none of it: qpdf's only use of it in an unlocked output is the MD5
// of the document's ID. So this file defines the GnuTLS functions that qpdf and the
// stored-password cipher call:
// - digests (MD5, SHA-1, SHA-2) are computed by Qt Core, which is loaded anyway;
// - ciphers and random bytes (locked outputs, encrypted sources, the key file) load
//   GnuTLS on their first call and go on to its own functions.
// The window program and the tests link GnuTLS itself.

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <QCryptographicHash>

#include <dlfcn.h>

#include <cstring>
#include <optional>

// FOLIOWEAVE_GNUTLS_SONAME: the library's file name, from the build.

namespace {

void* gnutlsLibrary()
{
    static void* const library = ::dlopen(FOLIOWEAVE_GNUTLS_SONAME, RTLD_NOW | RTLD_LOCAL);
    return library;
}

// GnuTLS's own function of that name, or null when the library cannot be loaded.
template <typename Function>
Function* gnutlsFunction(const char* name)
{
    void* library = gnutlsLibrary();
    return library ? reinterpret_cast<Function*>(::dlsym(library, name)) : nullptr;
}

#define FOLIOWEAVE_GNUTLS(name)                                                                                                  \
    static auto* const real = gnutlsFunction<decltype(::name)>(#name);                                                           \
    if (!real)                                                                                                                   \
        return GNUTLS_E_INTERNAL_ERROR;                                                                                          \
    return real

std::optional<QCryptographicHash::Algorithm> qtDigest(gnutls_digest_algorithm_t algorithm)
{
    switch (algorithm) {
    case GNUTLS_DIG_MD5: return QCryptographicHash::Md5;
    case GNUTLS_DIG_SHA1: return QCryptographicHash::Sha1;
    case GNUTLS_DIG_SHA224: return QCryptographicHash::Sha224;
    case GNUTLS_DIG_SHA256: return QCryptographicHash::Sha256;
    case GNUTLS_DIG_SHA384: return QCryptographicHash::Sha384;
    case GNUTLS_DIG_SHA512: return QCryptographicHash::Sha512;
    default: return std::nullopt;
    }
}

}  // namespace

extern "C" {

int gnutls_hash_init(gnutls_hash_hd_t* dig, gnutls_digest_algorithm_t algorithm)
{
    const auto digest = qtDigest(algorithm);
    if (!digest)
        return GNUTLS_E_UNIMPLEMENTED_FEATURE;
    *dig = reinterpret_cast<gnutls_hash_hd_t>(new QCryptographicHash(*digest));
    return 0;
}

int gnutls_hash(gnutls_hash_hd_t handle, const void* text, size_t textlen)
{
    reinterpret_cast<QCryptographicHash*>(handle)->addData(
        QByteArrayView(static_cast<const char*>(text), static_cast<qsizetype>(textlen)));
    return 0;
}

void gnutls_hash_deinit(gnutls_hash_hd_t handle, void* digest)
{
    auto* hash = reinterpret_cast<QCryptographicHash*>(handle);
    if (digest) {
        const QByteArrayView result = hash->resultView();
        std::memcpy(digest, result.data(), static_cast<size_t>(result.size()));
    }
    delete hash;
}

int gnutls_rnd(gnutls_rnd_level_t level, void* data, size_t len)
{
    FOLIOWEAVE_GNUTLS(gnutls_rnd)(level, data, len);
}

int gnutls_cipher_init(gnutls_cipher_hd_t* handle, gnutls_cipher_algorithm_t cipher, const gnutls_datum_t* key,
                       const gnutls_datum_t* iv)
{
    FOLIOWEAVE_GNUTLS(gnutls_cipher_init)(handle, cipher, key, iv);
}

int gnutls_cipher_encrypt2(gnutls_cipher_hd_t handle, const void* text, size_t textlen, void* ciphertext, size_t ciphertextlen)
{
    FOLIOWEAVE_GNUTLS(gnutls_cipher_encrypt2)(handle, text, textlen, ciphertext, ciphertextlen);
}

int gnutls_cipher_decrypt2(gnutls_cipher_hd_t handle, const void* ciphertext, size_t ciphertextlen, void* text, size_t textlen)
{
    FOLIOWEAVE_GNUTLS(gnutls_cipher_decrypt2)(handle, ciphertext, ciphertextlen, text, textlen);
}

void gnutls_cipher_deinit(gnutls_cipher_hd_t handle)
{
    // A handle exists only once the library is loaded.
    static auto* const real = gnutlsFunction<decltype(::gnutls_cipher_deinit)>("gnutls_cipher_deinit");
    if (real)
        real(handle);
}

size_t gnutls_cipher_get_key_size(gnutls_cipher_algorithm_t algorithm)
{
    static auto* const real = gnutlsFunction<decltype(::gnutls_cipher_get_key_size)>("gnutls_cipher_get_key_size");
    return real ? real(algorithm) : 0;
}

int gnutls_aead_cipher_init(gnutls_aead_cipher_hd_t* handle, gnutls_cipher_algorithm_t cipher, const gnutls_datum_t* key)
{
    FOLIOWEAVE_GNUTLS(gnutls_aead_cipher_init)(handle, cipher, key);
}

int gnutls_aead_cipher_encrypt(gnutls_aead_cipher_hd_t handle, const void* nonce, size_t nonce_len, const void* auth,
                               size_t auth_len, size_t tag_size, const void* ptext, size_t ptext_len, void* ctext,
                               size_t* ctext_len)
{
    FOLIOWEAVE_GNUTLS(gnutls_aead_cipher_encrypt)
    (handle, nonce, nonce_len, auth, auth_len, tag_size, ptext, ptext_len, ctext, ctext_len);
}

int gnutls_aead_cipher_decrypt(gnutls_aead_cipher_hd_t handle, const void* nonce, size_t nonce_len, const void* auth,
                               size_t auth_len, size_t tag_size, const void* ctext, size_t ctext_len, void* ptext,
                               size_t* ptext_len)
{
    FOLIOWEAVE_GNUTLS(gnutls_aead_cipher_decrypt)
    (handle, nonce, nonce_len, auth, auth_len, tag_size, ctext, ctext_len, ptext, ptext_len);
}

void gnutls_aead_cipher_deinit(gnutls_aead_cipher_hd_t handle)
{
    static auto* const real = gnutlsFunction<decltype(::gnutls_aead_cipher_deinit)>("gnutls_aead_cipher_deinit");
    if (real)
        real(handle);
}

const char* gnutls_strerror(int error)
{
    static auto* const real = gnutlsFunction<decltype(::gnutls_strerror)>("gnutls_strerror");
    return real ? real(error) : "the GnuTLS library " FOLIOWEAVE_GNUTLS_SONAME " cannot be loaded";
}

void gnutls_memset(void* data, int c, size_t size)
{
    // Not to be left out by the compiler as a store nobody reads.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(c);
}
}
