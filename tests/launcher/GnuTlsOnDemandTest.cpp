// The GnuTLS functions the command-line program defines itself, in a program that,
// like it, links neither GnuTLS nor qpdf's shared library: digests computed here,
// ciphers and random bytes from the library loaded on their first call.

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

// Two lower-case digits per byte, the high half first: 0xba gives "ba". The expected digests are
// written the same way, because the comparison is of exact text.
std::string hex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// RTLD_NOLOAD makes this a question only: it gives a handle when the library is already in the
// process and null otherwise, so asking cannot itself bring the library in.
bool gnutlsLoaded()
{
    return ::dlopen(FOLIOWEAVE_GNUTLS_SONAME, RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

// The last check here holds only while nothing in the process has loaded the library. The cipher
// test below does load it, so this test has to run before that one.
TEST(GnuTlsOnDemand, DigestsAreRightAndNeedNoLibrary)
{
    struct Case {
        gnutls_digest_algorithm_t algorithm;
        size_t size;
        const char* digestOfAbc;
    };
    for (const Case& c : {
             Case{GNUTLS_DIG_MD5, 16, "900150983cd24fb0d6963f7d28e17f72"},
             Case{GNUTLS_DIG_SHA256, 32, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
             Case{GNUTLS_DIG_SHA384, 48,
                  "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
             Case{GNUTLS_DIG_SHA512, 64,
                  "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce8"
                  "0e"
                  "2a9ac94fa54ca49f"},
         }) {
        // The assertions are shared by all rows; the expected digest in the trace tells which
        // algorithm failed.
        SCOPED_TRACE(c.digestOfAbc);
        gnutls_hash_hd_t hash = nullptr;
        ASSERT_EQ(gnutls_hash_init(&hash, c.algorithm), 0);
        // In pieces, as qpdf hands them over.
        ASSERT_EQ(gnutls_hash(hash, "a", 1), 0);
        ASSERT_EQ(gnutls_hash(hash, "bc", 2), 0);
        std::vector<unsigned char> digest(c.size);
        // Ending the hash is also what delivers the digest, so the buffer must already have the
        // full length of the algorithm, 32 bytes for SHA-256.
        gnutls_hash_deinit(hash, digest.data());
        EXPECT_EQ(hex(digest), c.digestOfAbc);
    }
    // An algorithm not provided here is refused with an error code. The check after it thus also
    // shows that the refusal did not turn to the library.
    gnutls_hash_hd_t hash = nullptr;
    EXPECT_EQ(gnutls_hash_init(&hash, GNUTLS_DIG_RMD160), GNUTLS_E_UNIMPLEMENTED_FEATURE);
    EXPECT_FALSE(gnutlsLoaded()) << "digests load no library";
}

TEST(GnuTlsOnDemand, CiphersLoadTheLibraryAndWork)
{
    std::vector<unsigned char> key(32);
    // The first call that needs the library, so the check for it comes directly after. The key
    // drawn here serves both ciphers below.
    ASSERT_EQ(gnutls_rnd(GNUTLS_RND_KEY, key.data(), key.size()), 0);
    EXPECT_TRUE(gnutlsLoaded());
    EXPECT_EQ(gnutls_cipher_get_key_size(GNUTLS_CIPHER_AES_256_CBC), 32u);

    gnutls_datum_t keyDatum{key.data(), unsigned(key.size())};
    unsigned char iv[16] = {};
    gnutls_datum_t ivDatum{iv, sizeof iv};
    // 32 bytes, exactly two AES blocks: CBC as used here adds no padding and takes whole blocks of
    // 16 only.
    const std::string text = "sixteen bytes...sixteen bytes...";
    std::vector<unsigned char> sealed(text.size()), opened(text.size());
    gnutls_cipher_hd_t cipher = nullptr;
    ASSERT_EQ(gnutls_cipher_init(&cipher, GNUTLS_CIPHER_AES_256_CBC, &keyDatum, &ivDatum), 0);
    ASSERT_EQ(gnutls_cipher_encrypt2(cipher, text.data(), text.size(), sealed.data(), sealed.size()), 0);
    gnutls_cipher_deinit(cipher);
    // CBC chains each block to the one before, so decryption starts on a fresh handle with the
    // same key and starting vector.
    ASSERT_EQ(gnutls_cipher_init(&cipher, GNUTLS_CIPHER_AES_256_CBC, &keyDatum, &ivDatum), 0);
    ASSERT_EQ(gnutls_cipher_decrypt2(cipher, sealed.data(), sealed.size(), opened.data(), opened.size()), 0);
    gnutls_cipher_deinit(cipher);
    EXPECT_NE(std::string(sealed.begin(), sealed.end()), text);
    EXPECT_EQ(std::string(opened.begin(), opened.end()), text);

    gnutls_aead_cipher_hd_t aead = nullptr;
    ASSERT_EQ(gnutls_aead_cipher_init(&aead, GNUTLS_CIPHER_AES_256_GCM, &keyDatum), 0);
    const unsigned char nonce[12] = {1};
    std::vector<unsigned char> sealedWithTag(text.size() + 16), back(text.size());
    // Both sizes go in as the room available and come back as the bytes written: 32 of text and 16
    // of tag make 48 sealed bytes.
    size_t sealedSize = sealedWithTag.size(), backSize = back.size();
    ASSERT_EQ(gnutls_aead_cipher_encrypt(aead, nonce, sizeof nonce, "ad", 2, 16, text.data(), text.size(), sealedWithTag.data(),
                                         &sealedSize),
              0);
    ASSERT_EQ(gnutls_aead_cipher_decrypt(aead, nonce, sizeof nonce, "ad", 2, 16, sealedWithTag.data(), sealedSize, back.data(),
                                         &backSize),
              0);
    EXPECT_EQ(std::string(back.begin(), back.begin() + static_cast<long>(backSize)), text);
    // One flipped bit in the first sealed byte is enough for the tag not to match, and decryption
    // must then return a negative code.
    sealedWithTag[0] ^= 1;
    std::vector<unsigned char> forged(text.size());
    size_t forgedSize = forged.size();
    EXPECT_LT(gnutls_aead_cipher_decrypt(aead, nonce, sizeof nonce, "ad", 2, 16, sealedWithTag.data(), sealedSize, forged.data(),
                                         &forgedSize),
              0)
        << "a changed text is refused";
    gnutls_aead_cipher_deinit(aead);
    EXPECT_STRNE(gnutls_strerror(GNUTLS_E_DECRYPTION_FAILED), "");
}

}  // namespace
