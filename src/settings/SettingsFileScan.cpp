#include "settings/SettingsFileScan.h"

#include "settings/PasswordVault.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

bool isCleanText(QByteArrayView bytes)
{
    if (bytes.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);  // decodes only when converted
    (void)text;
    return !decoder.hasError();
}

// Whether a line that cannot be read may have held the output password: it names it,
// or it has no name that can be read.
bool mayHoldPassword(const QByteArray& line, bool clean)
{
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return !clean;  // a damaged fragment may be anything; a whole line without "=" is no value
    const QByteArray name = line.left(equals).trimmed();
    if (!isCleanText(name))
        return true;
    return QString::fromUtf8(name).compare(QLatin1String(PasswordVault::ValueName), Qt::CaseInsensitive) == 0;
}

}  // namespace

SettingsFileScan scanSettingsFile(const QString& file)
{
    SettingsFileScan scan;
    QFile in(file);
    if (!in.exists())
        return scan;
    scan.state = SettingsFileState::Unreadable;
    if (!QFileInfo(file).isFile() || !in.open(QIODevice::ReadOnly))
        return scan;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return scan;

    bool damaged = false;
    bool belowBrokenSection = false;
    QByteArrayList kept;
    for (const QByteArray& line : bytes.split('\n')) {
        const bool clean = isCleanText(line);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            belowBrokenSection = !clean || !trimmed.endsWith(']');
            damaged = damaged || belowBrokenSection;
            if (!belowBrokenSection)
                kept.append(line);
            continue;
        }
        if (clean && !belowBrokenSection) {
            kept.append(line);
            continue;
        }
        damaged = true;
        scan.passwordMayBeLost = scan.passwordMayBeLost || mayHoldPassword(line, clean);
    }
    scan.state = damaged ? SettingsFileState::Damaged : SettingsFileState::Usable;
    if (damaged)
        scan.readableText = kept.join('\n');
    return scan;
}
