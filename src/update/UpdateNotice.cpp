/*
 * Decides whether an update notice is shown and with which caption. An accepted document sets the
 * announced version and address, showUpdateNotice compares that version with the running one, and
 * publish stores the outcome and passes it to the sink. The translation, version source, sink and
 * opener are supplied as functions, so this code needs no widget. Setting one of them does not
 * refresh the notice; showUpdateNotice has to be called for that.
 */
#include "update/UpdateNotice.h"

#include "FolioweaveBuild.h"
#include "update/VersionCompare.h"
#include "update/WebAddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QVariant>

namespace {

const QString FallbackCaption = QStringLiteral("New version available:");

// A version is shown in the window, so it must be short, printable text.
bool isDisplayableVersion(const QString& version)
{
    if (version.size() > UpdateNotice::MaxVersionLength)
        return false;
    // The test runs per UTF-16 unit. Line breaks and invisible format characters fail it, and so
    // do surrogate halves, which rules out characters beyond the basic plane.
    for (const QChar c : version) {
        if (!c.isPrint())
            return false;
    }
    return true;
}

}  // namespace

QString buildVersionString()
{
    // The "+ 0" keeps each argument a valid expression, with the value 0, when its macro is
    // defined as empty.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(FOLIOWEAVE_VERSION_MAJOR + 0)
        .arg(FOLIOWEAVE_VERSION_MINOR + 0)
        .arg(FOLIOWEAVE_VERSION_RELEASE + 0)
        .arg(FOLIOWEAVE_VERSION_BUILD + 0);
}

QString updateMemberText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // A number loses trailing zeros: 5.10 arrives as "5.1". A version that needs them has to be
    // sent as a string.
    if (value.isDouble()) {
        // Whole numbers keep their integer text; others their shortest exact text.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    return {};
}

UpdateNotice::UpdateNotice()
    : versionSource_(&buildVersionString)
{}

void UpdateNotice::setTranslation(Translation translation)
{
    translation_ = std::move(translation);
}

void UpdateNotice::setVersionSource(VersionSource source)
{
    // An empty source falls back to the build's version, so versionSource_ is always callable and
    // runningVersion() needs no check.
    versionSource_ = source ? std::move(source) : VersionSource(&buildVersionString);
}

void UpdateNotice::setRunningVersion(const QString& version)
{
    versionSource_ = [version] { return version; };
}

void UpdateNotice::setNoticeSink(NoticeSink sink)
{
    sink_ = std::move(sink);
}

void UpdateNotice::setAddressOpener(AddressOpener opener)
{
    opener_ = std::move(opener);
}

QString UpdateNotice::runningVersion() const
{
    return versionSource_();
}

void UpdateNotice::reset()
{
    knownVersion_.clear();
    updateUrl_.clear();
    publish(false, QString());
}

bool UpdateNotice::parseUpdateInfo(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    const QString version = updateMemberText(object.value(QLatin1String("version")));
    if (version.isEmpty() || !isDisplayableVersion(version))
        return false;
    const QString url = updateMemberText(object.value(QLatin1String("url")));
    if (url.isEmpty() || !isWebAddress(url))
        return false;
    // Written after the last test, so a rejected document leaves an earlier announcement whole,
    // never a new version beside an old address.
    knownVersion_ = version;
    updateUrl_ = url;
    // The true returned below means "accepted", not "newer": for an older or equal version the
    // notice is hidden and the result is still true.
    showUpdateNotice();
    return true;
}

void UpdateNotice::showUpdateNotice()
{
    // The empty tests cover a call before a document was accepted or after reset(), such as one
    // made on a language change.
    if (knownVersion_.isEmpty() || updateUrl_.isEmpty() || !isNewerVersion(knownVersion_, runningVersion())) {
        publish(false, QString());
        return;
    }
    // Looked up at each call rather than stored, so a repeated call picks up the new language.
    // Version 5.3 without a translation gives "New version available: 5.3".
    QString caption = translation_ ? translation_(QStringLiteral("MsgUpdateAvailable")) : QString();
    if (caption.isEmpty())
        caption = FallbackCaption;
    publish(true, caption + u' ' + knownVersion_);
}

bool UpdateNotice::labelUpdateClick() const
{
    if (!isWebAddress(updateUrl_) || !opener_)
        return false;
    return opener_(updateUrl_);
}

void UpdateNotice::publish(bool visible, const QString& caption)
{
    // The state is stored before the sink runs, so a sink that reads isShown() or caption() sees
    // the new values.
    shown_ = visible;
    caption_ = caption;
    if (sink_)
        sink_(visible, caption);
}
