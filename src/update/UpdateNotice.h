#pragma once

#include <QJsonValue>
#include <QString>
#include <functional>

// The update notice of the main window: the version and address announced by the
// last accepted update document, and whether the notice label is shown with which
// caption. It owns no widget; the window connects its label through the sink.
class UpdateNotice {
public:
    // Text of a language-file key, empty when the key is missing.
    using Translation = std::function<QString(const QString& key)>;
    // The running program's version, four dotted numbers.
    using VersionSource = std::function<QString()>;
    // Called whenever the notice is hidden or shown; caption is empty when hidden.
    using NoticeSink = std::function<void(bool visible, const QString& caption)>;
    // Opens a web address in the browser; false when nothing was opened. The window
    // sets it (the opener needs Qt Gui, which the core does not link).
    using AddressOpener = std::function<bool(const QString& address)>;

    // Longest "version" text that is accepted. A real version is a dozen characters;
    // this keeps a hostile document from filling the window with its text.
    static constexpr qsizetype MaxVersionLength = 64;

    UpdateNotice();

    void setTranslation(Translation translation);
    void setVersionSource(VersionSource source);
    void setRunningVersion(const QString& version);  // a fixed running version
    void setNoticeSink(NoticeSink sink);
    void setAddressOpener(AddressOpener opener);

    // The running version: the source's text; the build's own version by default.
    QString runningVersion() const;

    // Hides the notice and forgets the announced version and address (start of a check).
    void reset();

    // Accepts or rejects an update document: a JSON object whose "version" and "url"
    // members have non-empty text forms, the url being a web address. On acceptance
    // the fields are set, the notice is composed and true is returned; a rejected
    // document changes nothing.
    bool parseUpdateInfo(const QString& text);

    // Shows the notice when the announced version is newer than the running one, with
    // the caption "MsgUpdateAvailable" (or "New version available:"), a space and the
    // version; hides it otherwise. Called again after a change of language.
    void showUpdateNotice();

    // The label's click: opens the announced address through the address opener.
    // Returns false (and opens nothing) when no web address is announced or no
    // opener is set.
    bool labelUpdateClick() const;

    const QString& knownVersion() const { return knownVersion_; }
    const QString& updateUrl() const { return updateUrl_; }
    bool isShown() const { return shown_; }
    const QString& caption() const { return caption_; }

private:
    void publish(bool visible, const QString& caption);

    QString knownVersion_;
    QString updateUrl_;
    bool shown_ = false;
    QString caption_;
    Translation translation_;
    VersionSource versionSource_;
    NoticeSink sink_;
    AddressOpener opener_;
};

// The build's own version, four dotted numbers ("1.0.0.0").
QString buildVersionString();

// Text form of a JSON member as the update document uses it: a string's content, a
// number's text ("5.3", "5"); empty for a missing member or any other kind of value.
QString updateMemberText(const QJsonValue& value);
