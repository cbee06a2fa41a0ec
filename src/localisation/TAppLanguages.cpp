/*
 * Reads a language file of "key=value" lines into a list of translations and puts each value on
 * the owner's object of the same name as the caption. A load passes through checking and decoding,
 * line splitting, parsing, storing and captioning, in that order for each line. The list keeps the
 * file's order, while an index from folded key to list position makes lookups quick; both must
 * change together. The caption setter and the window test are shared by all instances in the
 * process.
 */
#include "localisation/TAppLanguages.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QStringConverter>
#include <QStringDecoder>
#include <QtDebug>

#include <utility>

namespace {

TAppLanguages::CaptionSetter& registeredCaptionSetter()
{
    static TAppLanguages::CaptionSetter setter;
    return setter;
}

TAppLanguages::WindowTest& registeredWindowTest()
{
    static TAppLanguages::WindowTest test;
    return test;
}

// A registered test replaces the built-in rule entirely; the two are not combined.
bool isSeparateWindow(const QObject* object)
{
    if (const auto& test = registeredWindowTest())
        return test(object);
    return object->isWindowType() || object->inherits("QDialog");
}

// Visits every object below `owner` depth first, in creation order, without
// entering separate windows; stops when `visit` returns true.
template <typename Visit>
bool walkComponents(const QObject* owner, Visit&& visit)
{
    // Skipping a separate window skips everything below it too. The loop runs over the live child
    // list, so a visitor must not add or remove children.
    for (QObject* child : owner->children()) {
        if (isSeparateWindow(child))
            continue;
        if (visit(child) || walkComponents(child, visit))
            return true;
    }
    return false;
}

bool isTrimmable(QChar c)
{
    return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control
           || c.unicode() == 0xFEFF;  // a stray byte-order mark, e.g. from joined files
}

// Splits at CR LF, LF and lone CR.
template <typename Line>
void forEachLine(const QString& text, Line&& line)
{
    // "a\r\nb\n" gives "a" and "b": the pair counts as one break, and a final break adds no empty
    // line. Empty lines in between are passed on.
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        line(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        line(text.mid(start));
}

}  // namespace

TAppLanguages::TAppLanguages(QObject* AOwner, MessageSink showMessage)
    : owner_(AOwner)
    , showMessage_(std::move(showMessage))
{}

// Earlier translations are not cleared, so keys absent from the new file keep their old values. A
// file that cannot be read changes nothing.
void TAppLanguages::LoadTranslations(const QString& AFileName)
{
    if (!QFileInfo(AFileName).isFile()) {
        message(QStringLiteral("Unable to load language file ") + AFileName);
        return;
    }
    QString text;
    if (!readText(AFileName, text))
        return;

    // The owner's controls are looked up once per load, not once per line.
    ComponentIndex components;
    if (owner_) {
        walkComponents(owner_, [&components](QObject* object) {
            const QString name = object->objectName();
            if (!name.isEmpty()) {
                const QString upper = name.toUpper();
                // The first object of a name wins, as in FindComponent, which walks the tree in
                // the same order.
                if (!components.contains(upper))
                    components.insert(upper, object);
            }
            return false;
        });
    }

    forEachLine(text, [&](const QString& line) {
        QString key, value;
        if (!parseLine(line, key, value))
            return;
        // The value is stored before the caption is set because applyCaption reads it back through
        // getTranslation. A line "Key=" removes the translation and passes an empty caption on.
        setValue(key, value);
        applyCaption(key, &components);
    });
    // Left until all lines are done, so many removals cost one rebuild instead of one each.
    compact();
}

// Reports each failure with the file's name and assigns the text only on success.
bool TAppLanguages::readText(const QString& fileName, QString& text)
{
    const QString failure = QStringLiteral("Unable to load language file ") + fileName + QStringLiteral(": ");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        message(failure + file.errorString());
        return false;
    }
    // Reading one byte past the limit tells a file at the limit from a larger one,
    // whatever size the file system reports.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        message(failure + file.errorString());
        return false;
    }
    if (bytes.size() > MaxFileSize) {
        message(failure + QStringLiteral("the file is larger than %1 KB, which no language file is.").arg(MaxFileSize / 1024));
        return false;
    }
    // UTF-8 unless a byte-order mark says otherwise; the decoder drops the mark.
    // Stateless: a sequence cut off at the end of the file counts as an error.
    const QStringConverter::Encoding encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    // ASCII text in UTF-16 without a mark is valid UTF-8, but with a null beside each letter; the
    // test for nulls catches it.
    if (decoder.hasError() || decoded.contains(QChar(0))) {
        message(failure + QStringLiteral("the file is not text in UTF-8, or in UTF-16 with a byte-order mark."));
        return false;
    }
    text = std::move(decoded);
    return true;
}

// Splits at the first "=" only: " Title = a=b " gives "Title" and "a=b". Section headings and
// lines without "=" are passed over silently. An empty value is accepted, since setValue takes it
// as a removal.
bool TAppLanguages::parseLine(const QString& line, QString& key, QString& value)
{
    if (line.isEmpty() || line.front() == QLatin1Char('['))
        return false;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    key = trimmed(line.left(equals));
    value = trimmed(line.mid(equals + 1));
    // An empty key would name every unnamed object; such a line means nothing.
    return !key.isEmpty();
}

QString TAppLanguages::trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString TAppLanguages::foldKey(const QString& key)
{
    // Unicode case folding, then composed form, so that "É", "é" and "e" followed
    // by a combining acute accent are one key. Folding does not depend on the
    // user's locale, so no locale rule (such as the Turkish dotless i) can stop the
    // program's own keys from matching.
    return key.toCaseFolded().normalized(QString::NormalizationForm_C);
}

void TAppLanguages::removeTranslation(const QString& key)
{
    setValue(key, QString());
    compact();
}

// An empty value removes the key, so no stored value is ever empty. Removal blanks the entry in
// place rather than taking it out, because the index holds positions: with A, B, C stored,
// removing B must leave C at 2 until compact() renumbers it to 1.
void TAppLanguages::setValue(const QString& key, const QString& value)
{
    const QString folded = foldKey(key);
    const auto it = index_.constFind(folded);
    if (value.isEmpty()) {
        if (it != index_.cend()) {
            entries_[it.value()] = Entry{};
            index_.erase(it);
            ++removedCount_;
        }
        return;
    }
    if (it != index_.cend()) {
        // The entry keeps its place in the list but takes the new spelling of the key.
        entries_[it.value()] = Entry{key, value};
        return;
    }
    index_.insert(folded, entries_.size());
    entries_.append(Entry{key, value});
}

// Drops the blanked entries and rebuilds the index with the new positions, keeping the order.
// Without removals it returns at once.
void TAppLanguages::compact()
{
    if (removedCount_ == 0)
        return;
    QList<Entry> kept;
    kept.reserve(entries_.size() - removedCount_);
    index_.clear();
    for (Entry& entry : entries_) {
        if (entry.key.isEmpty())
            continue;
        index_.insert(foldKey(entry.key), kept.size());
        kept.append(std::move(entry));
    }
    entries_ = std::move(kept);
    removedCount_ = 0;
}

// Empty means that there is no translation.
QString TAppLanguages::getTranslation(const QString& key) const
{
    const auto it = index_.constFind(foldKey(key));
    return it == index_.cend() ? QString() : entries_.at(it.value()).value;
}

// Blanked entries are skipped, so the result is right even before compact() has run.
QStringList TAppLanguages::FProperties() const
{
    QStringList lines;
    lines.reserve(entries_.size() - removedCount_);
    for (const Entry& entry : entries_) {
        if (!entry.key.isEmpty())
            lines.append(entry.key + QLatin1Char('=') + entry.value);
    }
    return lines;
}

void TAppLanguages::updateFormElement(const QString& name)
{
    applyCaption(name, nullptr);
}

// With an index, the name is looked up there; with null, the owner's tree is searched at the time
// of the call. Both compare upper-cased names, whereas translations are matched by foldKey. Many
// keys name no object, and those end here quietly.
void TAppLanguages::applyCaption(const QString& name, const ComponentIndex* components)
{
    QObject* component = nullptr;
    if (components)
        component = components->value(name.toUpper()).data();
    else
        component = FindComponent(owner_, name);
    if (!component)
        return;
    // A name without a translation passes an empty text on.
    SetProperty(component, QStringLiteral("Caption"), getTranslation(name));
}

QObject* TAppLanguages::FindComponent(QObject* AOwner, const QString& strName)
{
    if (!AOwner || strName.isEmpty())
        return nullptr;
    const QString wanted = strName.toUpper();
    QObject* found = nullptr;
    walkComponents(AOwner, [&](QObject* object) {
        if (object->objectName().toUpper() != wanted)
            return false;
        found = object;
        return true;
    });
    return found;
}

// A caption goes to the registered setter first, and only if that declines is a declared property
// of the name looked for. Property names match in any letter case, and the first match ends the
// search even if it is read-only or the value does not fit.
void TAppLanguages::SetProperty(QObject* AComponent, const QString& strProperty, const QString& strValue)
{
    if (!AComponent)
        return;
    if (strProperty.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) {
        if (const auto& setter = registeredCaptionSetter(); setter && setter(AComponent, strValue))
            return;
    }
    // Only declared properties: QObject::setProperty would otherwise add a dynamic one.
    const QMetaObject* meta = AComponent->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (QString::fromLatin1(property.name()).compare(strProperty, Qt::CaseInsensitive) != 0)
            continue;
        if (!property.isWritable())
            return;
        switch (property.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            bool ok = false;
            const QString digits = trimmed(strValue);
            // " 12 " writes 12, while "12px" leaves the property as it was. An int property also
            // refuses 3000000000, which toInt reports as out of range; the other types are read as
            // signed 64-bit numbers.
            const QVariant number =
                property.metaType().id() == QMetaType::Int ? QVariant(digits.toInt(&ok)) : QVariant(digits.toLongLong(&ok));
            if (ok)
                property.write(AComponent, number);
            return;
        }
        default: property.write(AComponent, QVariant(strValue)); return;
        }
    }
}

// Returns the previous setter so that a caller can put it back later. An empty function
// unregisters the current one.
TAppLanguages::CaptionSetter TAppLanguages::setCaptionSetter(CaptionSetter setter)
{
    return std::exchange(registeredCaptionSetter(), std::move(setter));
}

// An empty function brings back the built-in rule of isSeparateWindow.
TAppLanguages::WindowTest TAppLanguages::setWindowTest(WindowTest test)
{
    return std::exchange(registeredWindowTest(), std::move(test));
}

void TAppLanguages::message(const QString& text) const
{
    // Without a sink the text goes to Qt's warning log, unquoted, so failures are still reported.
    if (showMessage_)
        showMessage_(text);
    else
        qWarning().noquote() << text;
}
