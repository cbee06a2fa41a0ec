#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

// The translation catalogue: the key=value pairs of the language files loaded so
// far, the captions they give to the main window's controls, and the lookups of
// every text the code composes itself.
//
// File format (one file per language, see LanguageFolder.h):
// - UTF-8, unless a byte-order mark selects UTF-8, UTF-16 LE/BE (or UTF-32);
// - lines end with CR LF, LF or a lone CR; empty lines and lines starting with "["
//   are skipped; every other line is cut at its first "=" into key and value, both
//   trimmed of white space and control characters; a line without "=" is ignored;
// - a non-empty value sets the key (replacing its line, or appending one), an empty
//   value removes it; later pairs win, within a file and across loads.
// Keys match with letter case ignored, accented letters included.
//
// A key that names one of the owner's controls also sets that control's caption as
// soon as its pair is read. The core has no widgets: the application registers the
// widget-aware caption setter (installWidgetCaptionSetter in app/CaptionSetter.h).
class TAppLanguages {
public:
    using MessageSink = std::function<void(const QString&)>;
    // Sets `text` as the caption of `component`; false when the component has none.
    using CaptionSetter = std::function<bool(QObject* component, const QString& text)>;

    // Larger files are refused: real language files are a few kilobytes, and a
    // huge or binary file must not stall the start of the program.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // `AOwner` (the main window) is searched when a key names a control; it is not
    // owned. `showMessage` shows the load failures (the window passes its message
    // box, the quiet command line standard error); without one they go to qWarning.
    explicit TAppLanguages(QObject* AOwner, MessageSink showMessage = {});

    void setMessageSink(MessageSink showMessage) { showMessage_ = std::move(showMessage); }

    // Reads one language file into the catalogue and applies its control keys.
    // A missing file shows "Unable to load language file <path>"; a file that
    // cannot be read, is too large or is not text shows its own message. In every
    // failure the catalogue and all captions stay as they were.
    void LoadTranslations(const QString& AFileName);

    // The value stored for `key`, or the empty text.
    QString getTranslation(const QString& key) const;

    // Removes the pair of `key`, as an empty value in a file would (no caption changes).
    void removeTranslation(const QString& key);

    // Applies the current value of `name` (empty when removed) as the caption of
    // the owner's control of that name, if there is one.
    void updateFormElement(const QString& name);

    // The first object below `AOwner` (depth first, in creation order) whose
    // objectName equals `strName` when both are upper-cased. Separate windows
    // (dialogs) with their controls are not searched, nor is `AOwner` itself.
    static QObject* FindComponent(QObject* AOwner, const QString& strName);

    // Sets the property `strProperty` of `AComponent` from text. "Caption" goes to
    // the registered caption setter; otherwise, or when the setter declines, a Qt
    // property of that name (letter case ignored) is written: an integer property
    // gets the text as a decimal number (nothing when it is not one), any other the
    // text. No component, or no such property: nothing happens.
    static void SetProperty(QObject* AComponent, const QString& strProperty, const QString& strValue);

    // Registers the caption setter used by every catalogue; returns the previous one.
    static CaptionSetter setCaptionSetter(CaptionSetter setter);

    // Tells FindComponent which children are separate windows (a dialog parented to
    // the main window) that it must not search. The application registers
    // QWidget::isWindow; until then any object inheriting QDialog counts as one.
    using WindowTest = std::function<bool(const QObject* object)>;
    static WindowTest setWindowTest(WindowTest test);

    // The catalogue's pairs as "key=value" lines, in the order they were first set.
    QStringList FProperties() const;

    // The pair split of one line (exposed for tests): false for an empty line, a
    // section header, a line without "=" or with an empty key.
    static bool parseLine(const QString& line, QString& key, QString& value);
    // Trims white space and control characters at both ends.
    static QString trimmed(const QString& text);

private:
    struct Entry {
        QString key;
        QString value;  // empty: removed
    };
    using ComponentIndex = QHash<QString, QPointer<QObject>>;  // upper-cased name -> first object

    static QString foldKey(const QString& key);
    bool readText(const QString& fileName, QString& text);
    void setValue(const QString& key, const QString& value);
    void applyCaption(const QString& name, const ComponentIndex* components);
    void compact();
    void message(const QString& text) const;

    QObject* owner_;
    // Pairs in order of first setting; a removed pair stays as an empty slot until
    // the next compaction, so that removals never shift the list during a load.
    QList<Entry> entries_;
    QHash<QString, qsizetype> index_;  // folded key -> slot in entries_
    qsizetype removedCount_ = 0;
    MessageSink showMessage_;
};
