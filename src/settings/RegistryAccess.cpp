#include "settings/RegistryAccess.h"

#include "base/EngineError.h"
#include "settings/PasswordVault.h"
#include "settings/SettingsFileScan.h"
#include "settings/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

#include <memory>
#include <optional>

#include "FolioweaveBuild.h"

// How the store keeps registry-typed values in QSettings (on Linux an INI file):
//
//   [General]              the values, one line each: name=text
//   watermarkX=120
//   outputPdfPassword=aesgcm:v1:...
//   [ValueTypes]           the type of every value that is not plain text:
//   watermarkX=REG_DWORD   REG_EXPAND_SZ, REG_DWORD (decimal text of a qint32),
//                          REG_BINARY (a QByteArray) or any other name (read as empty)
//   [Store]
//   format=1               the layout below; a file naming another format was written
//                          by another version and is not interpreted
//
// A value without a ValueTypes entry is REG_SZ, so a line "name=text" written by hand
// reads as that text. Names are found without regard to letter case, as the registry
// does; a write keeps the letter case of a name already stored. Only the program's own
// key path is served. Nothing is cached: every call opens the file, does its one job,
// and a write syncs it (QSettings writes through a temporary file renamed into place, so
// a failed write leaves the old file whole). "outputPdfPassword" is kept protected by
// PasswordVault; every write also protects a plain password left by an earlier version.
//
// A damaged file (see SettingsFileScan.h) is read as far as its lines are whole. Its
// first write keeps it beside as "<name>.bak" and begins a new file with every value
// that could be read; a password that may have been in the damaged part is kept there
// as PasswordVault::LostMarker, so that outputs stay refused until it is set again. An
// unreadable file is never written over.

const QString RegistryKeyPath = QStringLiteral("Software\\Tolvane\\Folioweave");

namespace {

const QString TypesGroup = QStringLiteral("ValueTypes");
const QString FormatKey = QStringLiteral("Store/format");
constexpr int StoreFormat = 1;

enum StoredType { NoValue = 0, Text = 1, ExpandText = 2, Dword = 3, Binary = 4, OtherType = -1 };

const char* typeName(int type)
{
    switch (type) {
    case ExpandText: return "REG_EXPAND_SZ";
    case Dword: return "REG_DWORD";
    case Binary: return "REG_BINARY";
    default: return "REG_SZ";
    }
}

bool servesKey(RegistryRoot root, const QString& keyPath)
{
    QString path = keyPath;
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return root == RegistryRoot::CurrentUser && path.compare(RegistryKeyPath, Qt::CaseInsensitive) == 0;
}

// QSettings reads "/" and "\" in a name as groups; such names are not stored.
bool usableName(const QString& valueName)
{
    return !valueName.isEmpty() && !valueName.contains(QLatin1Char('/')) && !valueName.contains(QLatin1Char('\\'));
}

bool foreignFormat(const QSettings& settings)
{
    const QVariant format = settings.value(FormatKey);
    return format.isValid() && format.toString().trimmed() != QString::number(StoreFormat);
}

// The stored name that matches valueName, ignoring letter case; empty when none.
QString storedName(const QSettings& settings, const QString& valueName)
{
    const QStringList names = settings.childKeys();
    if (names.contains(valueName))
        return valueName;
    for (const QString& name : names)
        if (name.compare(valueName, Qt::CaseInsensitive) == 0)
            return name;
    return {};
}

int storedType(QSettings& settings, const QString& name)
{
    if (name.isEmpty() || !settings.contains(name))
        return NoValue;
    const QString tag = settings.value(TypesGroup + QLatin1Char('/') + name).toString().trimmed();
    for (int type : {Text, ExpandText, Dword, Binary})
        if (tag.compare(QLatin1String(typeName(type)), Qt::CaseInsensitive) == 0)
            return type;
    return tag.isEmpty() ? Text : OtherType;
}

// A text value as QSettings gives it back. A hand-written line with unquoted commas comes
// back as a list (joined again), "@ByteArray(...)" as bytes; any other QVariant encoding
// is not a text.
std::optional<QString> storedText(const QVariant& raw)
{
    switch (raw.typeId()) {
    case QMetaType::QString: return raw.toString();
    case QMetaType::QStringList: return raw.toStringList().join(QStringLiteral(", "));
    case QMetaType::QByteArray: return QString::fromUtf8(raw.toByteArray());
    default: return std::nullopt;
    }
}

// A 32-bit integer value as the store keeps it: its decimal text, white space around
// it allowed. Empty for any other text.
std::optional<qint32> dwordOfText(const QString& text)
{
    bool ok = false;
    const qint32 number = text.trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(number) : std::nullopt;
}

[[noreturn]] void failUnwritable(const QString& file)
{
    throw FolioweaveError(SystemErrorText::forUnwritableFile(file));
}

// The settings as the reads see them: the file itself when it is whole; when it is
// damaged, a private copy of the lines that can still be read. Null settings: nothing
// can be read (no file, an unreadable one, a format error, another layout version).
struct ReadableStore {
    SettingsFileScan scan;
    bool foreign = false;                  // laid out by another version
    bool foreignHoldsPassword = false;     // ... and it names a password
    std::unique_ptr<QTemporaryFile> copy;  // outlives `settings`
    std::unique_ptr<QSettings> settings;
};

// The stored password's text; a value that is no text counts as a password ("?").
QString storedPasswordText(QSettings& settings)
{
    const QString name = storedName(settings, QLatin1String(PasswordVault::ValueName));
    return name.isEmpty() ? QString() : storedText(settings.value(name)).value_or(QStringLiteral("?"));
}

ReadableStore openReadable(const QString& file)
{
    ReadableStore store;
#if defined(Q_OS_WIN)
    store.scan.state = SettingsFileState::Usable;
#else
    store.scan = scanSettingsFile(file);
#endif
    QString path = file;
    switch (store.scan.state) {
    case SettingsFileState::Missing:  // a first start; a read creates no file
    case SettingsFileState::Unreadable: return store;
    case SettingsFileState::Damaged:
        store.copy = std::make_unique<QTemporaryFile>();
        if (!store.copy->open() || store.copy->write(store.scan.readableText) != store.scan.readableText.size()
            || !store.copy->flush()) {
            store.scan.passwordMayBeLost = true;
            return store;
        }
        path = store.copy->fileName();
        break;
    case SettingsFileState::Usable: break;
    }
    store.settings = std::make_unique<QSettings>(path, QSettings::NativeFormat);
    if (store.settings->status() != QSettings::NoError) {
        store.settings.reset();
        store.scan.state = SettingsFileState::Damaged;
        store.scan.passwordMayBeLost = true;
    } else if (foreignFormat(*store.settings)) {
        store.foreign = true;
        store.foreignHoldsPassword = !storedPasswordText(*store.settings).isEmpty();
        store.settings.reset();
    }
    return store;
}

// Whether writes must begin a new file: the present one is damaged or of another layout.
bool needsNewFile(const ReadableStore& store)
{
    return store.scan.state == SettingsFileState::Damaged || store.foreign;
}

// A password may have been stored where it cannot be read now: in a damaged part of the
// file (and none is found in the rest), or in a file of another layout.
bool passwordLost(const ReadableStore& store)
{
    if (store.foreign)
        return store.foreignHoldsPassword;
    if (!store.scan.passwordMayBeLost)
        return false;
    return !store.settings || storedName(*store.settings, QLatin1String(PasswordVault::ValueName)).isEmpty();
}

struct PasswordRead {
    QVariant value;
    PasswordTrouble trouble = PasswordTrouble::None;
};

// The output password as the store holds it, or why a password that was stored cannot
// be read back now. A damaged part that may have held it counts as holding it.
PasswordRead readPassword(const ReadableStore& store)
{
    if (store.scan.state == SettingsFileState::Unreadable)
        return {QVariant(), PasswordTrouble::SettingsFileUnreadable};
    if (store.foreign)
        return {QVariant(), passwordLost(store) ? PasswordTrouble::SettingsFileOfOtherVersion : PasswordTrouble::None};
    if (passwordLost(store))
        return {QVariant(), PasswordTrouble::SettingsFileDamaged};
    if (!store.settings)
        return {};
    QSettings& settings = *store.settings;
    const QString name = storedName(settings, QLatin1String(PasswordVault::ValueName));
    const QVariant raw = name.isEmpty() ? QVariant() : settings.value(name);
    const std::optional<QString> text = storedText(raw);
    switch (storedType(settings, name)) {
    case NoValue: return {};
    case Text:
    case ExpandText: {
        if (!text)
            return {QVariant(), PasswordTrouble::WrongValueType};
        const PasswordVault::Recovered recovered = PasswordVault::recover(*text);
        return {recovered.plain, recovered.trouble};
    }
    default:  // a number, raw bytes or a type the program does not read
        return {QVariant(), text && text->isEmpty() ? PasswordTrouble::None : PasswordTrouble::WrongValueType};
    }
}

// Before the first write into a damaged file, or one that another version laid out, it
// is kept beside as "<name>.bak" and a new file is begun, so nothing of it is lost and
// nothing of it is misread.
void setAsideUnusableFile(const QString& file)
{
    const QString backup = file + QStringLiteral(".bak");
    QFile::remove(backup);
    if (!QFile::rename(file, backup))
        failUnwritable(file);
}

// The new file begun in place of a damaged one keeps every value that could still be
// read, with its type.
void carryOver(QSettings& from, QSettings& to)
{
    for (const QString& key : from.allKeys())
        if (key.compare(FormatKey, Qt::CaseInsensitive) != 0)
            to.setValue(key, from.value(key));
}

// dataType converted into what QSettings keeps. Throws the conversion error of a value
// that is no 32-bit integer (without quoting the value, which may be the password).
QVariant valueToStore(const QVariant& value, int type)
{
    switch (type) {
    case Text:
    case ExpandText: return value.toString();
    case Dword: {
        std::optional<qint32> number;
        if (value.typeId() == QMetaType::QString) {
            number = dwordOfText(value.toString());
        } else {
            bool ok = false;
            if (const qint32 converted = value.toInt(&ok); ok)
                number = converted;
        }
        if (!number)
            throw FolioweaveError(QStringLiteral("Could not convert variant of type (%1) into type (Integer)")
                                      .arg(value.typeId() == QMetaType::QString ? QStringLiteral("UnicodeString")
                                                                                : QString::fromLatin1(value.typeName())),
                                  QStringLiteral("EVariantTypeCastError"));
        return QString::number(*number);
    }
    case Binary: return value.toByteArray();
    default: throw FolioweaveError(SystemErrorText::cantWrite());
    }
}

// A plain password left by an earlier version is protected at the store's next write. A
// failure to protect it does not fail the write that is being made.
void protectLegacyPassword(QSettings& settings, const QString& writtenName)
{
    const QString name = storedName(settings, QLatin1String(PasswordVault::ValueName));
    if (name.isEmpty() || name == writtenName)
        return;
    const int type = storedType(settings, name);
    if (type != Text && type != ExpandText)
        return;
    const std::optional<QString> stored = storedText(settings.value(name));
    if (!stored || PasswordVault::isProtectedForm(*stored))
        return;
    try {
        settings.setValue(name, PasswordVault::protect(*stored, *stored));
    } catch (const FolioweaveError&) {}
}

}  // namespace

QString settingsFilePath()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("HKEY_CURRENT_USER\\") + RegistryKeyPath;
#elif defined(Q_OS_DARWIN)
    return QDir::homePath() + QStringLiteral("/Library/Preferences/com.tolvane.Folioweave.plist");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tolvane/Folioweave.conf");
#endif
}

namespace {
// Set by every read of the output password: why a password that is stored could not be
// recovered, if it could not.
PasswordTrouble outputPasswordTrouble = PasswordTrouble::None;
}  // namespace

PasswordTrouble outputPdfPasswordTrouble()
{
    return outputPasswordTrouble;
}

bool outputPdfPasswordUnreadable()
{
    return outputPasswordTrouble != PasswordTrouble::None;
}

bool settingsFileNeedsMending()
{
    const ReadableStore store = openReadable(settingsFilePath());
    return store.scan.state == SettingsFileState::Unreadable || needsNewFile(store);
}

QVariant ReadRegistryValue(RegistryRoot root, const QString& keyPath, const QString& valueName)
{
    const bool isPassword = PasswordVault::protects(valueName);
    if (isPassword)
        outputPasswordTrouble = PasswordTrouble::None;
    QVariant result;
    try {
        if (!servesKey(root, keyPath) || !usableName(valueName))
            return result;
        // An unreadable file reads as empty; of a damaged one, the lines that are whole.
        const ReadableStore store = openReadable(settingsFilePath());
        if (isPassword) {
            const PasswordRead password = readPassword(store);
            outputPasswordTrouble = password.trouble;
            return password.value;
        }
        if (!store.settings)
            return result;
        QSettings& settings = *store.settings;
        const QString name = storedName(settings, valueName);
        const QVariant raw = name.isEmpty() ? QVariant() : settings.value(name);
        switch (storedType(settings, name)) {
        case Text:
        case ExpandText:  // as stored: %NAME% references are not expanded
            if (const std::optional<QString> text = storedText(raw))
                result = *text;
            break;
        case Dword: {
            if (const std::optional<qint32> number = dwordOfText(storedText(raw).value_or(QString())))
                result = *number;
            break;
        }
        default:  // no value, raw bytes, or a type the program does not read
            break;
        }
    } catch (...) {
        if (isPassword && outputPasswordTrouble == PasswordTrouble::None)
            outputPasswordTrouble = PasswordTrouble::SettingsFileUnreadable;
    }
    return result;
}

void WriteRegistryValue(RegistryRoot root, const QString& keyPath, const QString& valueName, const QVariant& value,
                        quint8 dataType)
{
    if (!servesKey(root, keyPath))
        throw FolioweaveError(QStringLiteral("The settings key \"%1\" is not kept by this program; it keeps only \"%2\".")
                                  .arg(keyPath, RegistryKeyPath));
    if (!usableName(valueName))
        throw FolioweaveError(SystemErrorText::forErrno(EINVAL));

    const QString file = settingsFilePath();
    ReadableStore present;
#if !defined(Q_OS_WIN)
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        failUnwritable(file);
    present = openReadable(file);
    if (present.scan.state == SettingsFileState::Unreadable)  // never replaced unseen
        failUnwritable(file);
    const bool beginsNewFile = needsNewFile(present);
    if (beginsNewFile) {
        // A value the reads still see keeps its type; otherwise there is no type to use.
        if (dataType == 0 && (!present.settings || storedName(*present.settings, valueName).isEmpty()))
            throw FolioweaveError(SystemErrorText::cantWrite());
        setAsideUnusableFile(file);
    }
#else
    const bool beginsNewFile = false;
#endif
    QSettings settings(file, QSettings::NativeFormat);
    if (settings.status() != QSettings::NoError || !settings.isWritable())
        failUnwritable(file);
    if (beginsNewFile) {
        if (present.settings)
            carryOver(*present.settings, settings);
        if (passwordLost(present))
            settings.setValue(QLatin1String(PasswordVault::ValueName), QLatin1String(PasswordVault::LostMarker));
    }

    const QString existing = storedName(settings, valueName);
    const QString name = existing.isEmpty() ? valueName : existing;
    int type = dataType != 0 ? int(dataType) : storedType(settings, existing);
    QVariant stored = valueToStore(value, type);  // throws for no usable type: nothing written
    if (PasswordVault::protects(name)) {
        // The password is always kept as protected text, whatever type it was given.
        const QString plain = type == Binary ? QString::fromUtf8(stored.toByteArray()) : stored.toString();
        const QString previous = storedText(settings.value(name)).value_or(QString());
        stored = PasswordVault::protect(plain, previous);
        type = Text;
    }

    settings.setValue(name, stored);
    const QString typeKey = TypesGroup + QLatin1Char('/') + name;
    if (type == Text)
        settings.remove(typeKey);
    else
        settings.setValue(typeKey, QLatin1String(typeName(type)));
    settings.setValue(FormatKey, StoreFormat);
    protectLegacyPassword(settings, name);

    settings.sync();
    if (settings.status() != QSettings::NoError)
        failUnwritable(file);
}

bool WriteRegistryValueIfSound(RegistryRoot root, const QString& keyPath, const QString& valueName, const QVariant& value,
                               quint8 dataType)
{
    if (settingsFileNeedsMending())
        return false;
    WriteRegistryValue(root, keyPath, valueName, value, dataType);
    return true;
}

QString registryValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Int)
        return QString::number(value.toInt());
    return value.toString();
}

void GetFileVersionParts(quint16& major, quint16& minor, quint16& release, quint16& build)
{
    // The build's own version stands in for the version resource; an empty part counts 0.
    major = quint16(FOLIOWEAVE_VERSION_MAJOR + 0);
    minor = quint16(FOLIOWEAVE_VERSION_MINOR + 0);
    release = quint16(FOLIOWEAVE_VERSION_RELEASE + 0);
    build = quint16(FOLIOWEAVE_VERSION_BUILD + 0);
}

QString GetVersionString()
{
    quint16 major = 0, minor = 0, release = 0, build = 0;
    GetFileVersionParts(major, minor, release, build);
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}
