/*
 * Encrypts a text for storage and decrypts it again, under a random key kept in a file in the
 * user's data folder. seal() gets the key through loadKey(true), which makes the folder and a new
 * key when no usable one is found; open() uses loadKey(false) and creates nothing, so a missing
 * key just yields no text. The stored form is the prefix followed by the Base64 of nonce,
 * ciphertext and tag. Replacing the key makes values sealed under the old one unreadable. Failures
 * in seal() are thrown, while a value that cannot be decrypted makes open() answer nullopt.
 */
#include "settings/KeyFileCipher.h"

#include "base/EngineError.h"
#include "settings/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace KeyFileCipher {
namespace {

constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
// Authenticated along with the text but not stored: seal() and open() must pass the same bytes, so
// a change here stops existing values from opening.
constexpr char AssociatedData[] = "Folioweave outputPdfPassword v1";

// Zeroes secret bytes when they go out of scope.
struct Wiped {
    QByteArray bytes;
    ~Wiped()
    {
        if (!bytes.isEmpty())
            gnutls_memset(bytes.data(), 0, size_t(bytes.size()));
    }
};

QString keyFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tolvane/Folioweave");
}

[[noreturn]] void failWith(int error, const QString& path)
{
    throw FolioweaveError(QStringLiteral("%1 (%2)").arg(SystemErrorText::forErrno(error), QDir::toNativeSeparators(path)));
}

#ifdef Q_OS_UNIX
// Our own folders are made user-only; the generic data folder above them as Qt does.
void makeKeyFolder(bool create)
{
    const QString folder = keyFolder();
    const QString organisation = QFileInfo(folder).absolutePath();
    const QString base = QFileInfo(organisation).absolutePath();
    if (!create)
        return;
    if (!QDir().mkpath(base))
        failWith(errno ? errno : EACCES, base);
    // The parent comes first, as mkdir makes one level only; a folder that exists already is
    // accepted.
    for (const QString& dir : {organisation, folder}) {
        const QByteArray name = QFile::encodeName(dir);
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            failWith(errno, dir);
    }
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails with ENOTDIR.
    if (::lstat(name.constData(), &st) != 0)
        failWith(errno, folder);
    if (!S_ISDIR(st.st_mode))
        failWith(ENOTDIR, folder);
    if (st.st_uid != ::geteuid())
        failWith(EPERM, folder);
    if ((st.st_mode & 0777) != 0700 && ::chmod(name.constData(), 0700) != 0)
        failWith(errno, folder);
}

// Reads the key; an empty result when there is none. A key file that others could read
// is made user-only again; one that is not ours, or not a key, is not used.
QByteArray readKey(bool& present)
{
    present = false;
    const QByteArray name = QFile::encodeName(keyFilePath());
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    // Also true for a file that opens but turns out unusable, which makes createKey() replace it
    // rather than link.
    present = true;
    QByteArray key;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size == KeySize) {
        // Mode 0644 & 077 gives 044, so the file goes to 0600; a mode of 0600 gives 0 and is left
        // alone.
        if ((st.st_mode & 077) != 0)
            (void)::fchmod(fd, 0600);
        key.resize(KeySize);
        qsizetype got = 0;
        while (got < KeySize) {
            const ssize_t n = ::read(fd, key.data() + got, size_t(KeySize - got));
            if (n <= 0)
                break;
            got += n;
        }
        if (got != KeySize) {
            gnutls_memset(key.data(), 0, size_t(key.size()));
            key.clear();
        }
    }
    ::close(fd);
    return key;
}

// A new key written to a private temporary file and put in place in one step: linked
// when no key exists (so two programs starting at once agree on one key), renamed over
// a key file that is unusable.
QByteArray createKey(bool replace)
{
    Wiped key{QByteArray(KeySize, '\0')};
    if (gnutls_rnd(GNUTLS_RND_KEY, key.bytes.data(), KeySize) != 0)
        throw FolioweaveError(QStringLiteral("No random key could be made for the stored password."));
    const QString path = keyFilePath();
    // In the key's own folder, because link and rename work only within one file system; mkstemp
    // writes the final name into this array.
    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());  // created with mode 0600
    if (fd < 0)
        failWith(errno, path);
    // Synced before it gets its final name, so that the key's bytes reach the disk ahead of the
    // name that promises them.
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, key.bytes.constData(), KeySize) == KeySize && ::fsync(fd) == 0;
    int error = errno;
    ::close(fd);
    const QByteArray target = QFile::encodeName(path);
    if (ok) {
        if (replace) {
            ok = ::rename(temp.constData(), target.constData()) == 0;
        } else {
            // link fails with EEXIST where rename would overwrite a key another program has just
            // made.
            ok = ::link(temp.constData(), target.constData()) == 0;
            if (!ok && errno != EEXIST)  // a file system without hard links
                ok = ::rename(temp.constData(), target.constData()) == 0;
        }
        // Saved now, since the unlink below may change errno; after a rename it finds nothing to
        // remove.
        error = errno;
    }
    ::unlink(temp.constData());
    if (!ok) {
        // Another program was first: its key is used, so that both seal under the same one.
        if (!replace && error == EEXIST) {
            bool present = false;
            QByteArray existing = readKey(present);
            if (!existing.isEmpty())
                return existing;
        }
        failWith(error, path);
    }
    return key.bytes;
}
#else
void makeKeyFolder(bool create)
{
    if (create && !QDir().mkpath(keyFolder()))
        failWith(EACCES, keyFolder());
}

QByteArray readKey(bool& present)
{
    QFile file(keyFilePath());
    present = file.exists();
    if (!file.open(QIODevice::ReadOnly) || file.size() != KeySize)
        return {};
    return file.readAll();
}

QByteArray createKey(bool)
{
    Wiped key{QByteArray(KeySize, '\0')};
    if (gnutls_rnd(GNUTLS_RND_KEY, key.bytes.data(), KeySize) != 0)
        throw FolioweaveError(QStringLiteral("No random key could be made for the stored password."));
    QFile file(keyFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(key.bytes) != KeySize)
        failWith(EACCES, keyFilePath());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key.bytes;
}
#endif

QByteArray loadKey(bool create)
{
    makeKeyFolder(create);
    bool present = false;
    QByteArray key = readKey(present);
    if (key.isEmpty() && create)
        key = createKey(present);
    return key;
}

// AES-256-GCM under the key, through GnuTLS: qpdf is built on it, so every process
// that can read a setting has it loaded already.
struct Cipher {
    // A failed setup leaves a null handle, which seal() and open() test before use.
    explicit Cipher(const QByteArray& key)
    {
        gnutls_datum_t datum{reinterpret_cast<unsigned char*>(const_cast<char*>(key.constData())), unsigned(key.size())};
        if (gnutls_aead_cipher_init(&handle, GNUTLS_CIPHER_AES_256_GCM, &datum) != 0)
            handle = nullptr;
    }
    ~Cipher()
    {
        if (handle)
            gnutls_aead_cipher_deinit(handle);
    }
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;
    gnutls_aead_cipher_hd_t handle = nullptr;
};

}  // namespace

QString keyFilePath()
{
    return keyFolder() + QStringLiteral("/password.key");
}

bool isSealed(const QString& stored)
{
    return stored.startsWith(QLatin1String(Prefix));
}

QString seal(const QString& plain)
{
    Wiped key{loadKey(true)};
    Wiped text{plain.toUtf8()};
    // A fresh nonce for each call: repeating one under the same key would break GCM. It also makes
    // equal texts give different results.
    QByteArray nonce(NonceSize, '\0');
    if (gnutls_rnd(GNUTLS_RND_NONCE, nonce.data(), NonceSize) != 0)
        throw FolioweaveError(QStringLiteral("No random key could be made for the stored password."));

    const Cipher cipher(key.bytes);
    QByteArray out = nonce;
    out.resize(NonceSize + text.bytes.size() + TagSize);
    // Goes in as the room for the output and comes back as the bytes written. A text of 8 bytes
    // gives 8 + 16 = 24 here, 36 with the nonce and 48 Base64 characters.
    size_t length = size_t(text.bytes.size()) + TagSize;  // the ciphertext, then the tag
    const bool ok =
        cipher.handle
        && gnutls_aead_cipher_encrypt(cipher.handle, nonce.constData(), NonceSize, AssociatedData, sizeof AssociatedData - 1,
                                      TagSize, text.bytes.constData(), size_t(text.bytes.size()), out.data() + NonceSize, &length)
               == 0
        && length == size_t(text.bytes.size()) + TagSize;
    if (!ok)
        throw FolioweaveError(QStringLiteral("The stored password could not be encrypted."));
    return QLatin1String(Prefix) + QString::fromLatin1(out.toBase64());
}

std::optional<QString> open(const QString& sealed)
{
    if (!isSealed(sealed))
        return std::nullopt;
    const QByteArray data =
        QByteArray::fromBase64(sealed.mid(int(sizeof Prefix - 1)).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // 12 + 16 = 28 bytes is the result for an empty text, which therefore opens as an empty string
    // and not as nullopt.
    if (data.size() < NonceSize + TagSize)
        return std::nullopt;
    Wiped key{loadKey(false)};
    if (key.bytes.size() != KeySize)
        return std::nullopt;

    const QByteArray nonce = data.left(NonceSize);
    const QByteArray sealedText = data.mid(NonceSize);  // the ciphertext, then the tag
    // Has room for the tag as well, though only the text counts: 24 bytes in give 8 out, and
    // `length` then says so.
    Wiped text{QByteArray(sealedText.size(), '\0')};
    const Cipher cipher(key.bytes);
    size_t length = size_t(text.bytes.size());
    const bool ok =
        cipher.handle
        && gnutls_aead_cipher_decrypt(cipher.handle, nonce.constData(), NonceSize, AssociatedData, sizeof AssociatedData - 1,
                                      TagSize, sealedText.constData(), size_t(sealedText.size()), text.bytes.data(), &length)
               == 0;
    // Another key, or a changed byte in nonce, ciphertext or tag, makes the tag check fail, and no
    // text is given out.
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(text.bytes.constData(), qsizetype(length));
}

}  // namespace KeyFileCipher
