/*
 * Gives the job tests a host that turns what a job shows into a list of text events, temporary
 * folders to work in, and functions that read finished files back as plain strings and lists. A
 * test builds its input from JobFolders and sourceAt, runs a job with the recording host, then
 * compares the host's events and the files with what it expects. The host's events pile up over
 * several runs, as nothing here clears them. Folder arguments are joined to file names directly,
 * so they must end in a slash.
 */
#include "JobTestSupport.h"

#include "support/PdfFixtures.h"

#include <QDir>
#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

QString translatedText(const QString& key)
{
    return key + QStringLiteral(" text");
}

QString RecordingJobHost::translate(const QString& key)
{
    return translatedText(key);
}

void RecordingJobHost::setProgressVisible(bool visible)
{
    events << (visible ? QStringLiteral("show") : QStringLiteral("hide"));
}

void RecordingJobHost::setProgress(int percent)
{
    events << QStringLiteral("progress %1").arg(percent);
}

void RecordingJobHost::showMessage(const QString& text)
{
    events << QStringLiteral("message: ") + text;
}

// Counts the question and returns a null string, so a test can prove that a stored password was
// enough by expecting a count of zero.
QString RecordingJobHost::askPassword(const QString&, const QString&)
{
    ++passwordQuestions;
    return QString();
}

QStringList RecordingJobHost::messages() const
{
    QStringList texts;
    // The prefix "message: " is nine characters long, as is "progress " below, hence mid(9) in
    // both. "progress 40" gives 40, while "show" and "hide" match neither prefix. Changing the
    // event texts means changing these offsets too.
    for (const QString& event : events)
        if (event.startsWith(QStringLiteral("message: ")))
            texts << event.mid(9);
    return texts;
}

QList<int> RecordingJobHost::progressValues() const
{
    QList<int> values;
    for (const QString& event : events)
        if (event.startsWith(QStringLiteral("progress ")))
            values << event.mid(9).toInt();
    return values;
}

// The folders live as long as this object, because QTemporaryDir removes its tree on destruction
// by default.
JobFolders::JobFolders()
{
    QDir dir(root.path());
    dir.mkdir(QStringLiteral("sources"));
    dir.mkdir(QStringLiteral("outputs"));
    sources = root.path() + QStringLiteral("/sources/");
    outputs = root.path() + QStringLiteral("/outputs/");
}

SourceFile sourceAt(const QString& path, const QString& password)
{
    // The slash stays with the folder: "/t/a.pdf" splits into "/t/" and "a.pdf". Without a slash
    // the index is -1, which leaves the folder empty and the whole path as file name.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    SourceFile file;
    file.folder = path.left(slash + 1);
    file.fileName = path.mid(slash + 1);
    file.password = password;
    return file;
}

QStringList fileNames(const QString& folder)
{
    // Hidden files are listed too, so a leftover whose name starts with a dot shows up in the
    // comparisons.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QMap<QString, QStringList> labelsOfFolder(const QString& folder, const QString& password)
{
    QMap<QString, QStringList> labels;
    for (const QString& name : fileNames(folder))
        labels.insert(name, pageLabels(folder + name, password));
    return labels;
}

QStringList documentInfoTexts(const QString& path, const QString& password)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    const std::string pw = password.toStdString();
    pdf.processFile(QFile::encodeName(path).constData(), password.isEmpty() ? nullptr : pw.c_str());
    QStringList texts;
    auto info = pdf.getTrailer().getKey("/Info");
    // A file without an information dictionary gives an empty list, and values that are not
    // strings are passed over.
    if (!info.isDictionary())
        return texts;
    for (const auto& key : info.getKeys()) {
        auto value = info.getKey(key);
        if (value.isString())
            texts << QString::fromStdString(value.getUTF8Value());
    }
    return texts;
}

namespace {

// Depth first, so children follow their parent directly, two blanks further in.
void collectOutlines(std::vector<QPDFOutlineObjectHelper> items, const QString& indent, QStringList& lines)
{
    for (auto& item : items) {
        lines << indent + QString::fromStdString(item.getTitle());
        collectOutlines(item.getKids(), indent + QStringLiteral("  "), lines);
    }
}

}  // namespace

QStringList outlineLines(const QString& path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    QPDFOutlineDocumentHelper outlines(pdf);
    QStringList lines;
    collectOutlines(outlines.getTopLevelOutlines(), QString(), lines);
    return lines;
}

ProtectionSettings testProtection()
{
    ProtectionSettings settings;
    settings.stampText = QStringLiteral("Folioweave (www.tolvane.example)");
    return settings;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void setSplitRule(SplitInput& input, int rule, const QString& sizeOrRanges, const QString& start)
{
    input.rule = rule;
    switch (rule) {
    case 2: input.method2Ranges = sizeOrRanges; break;
    case 3:
        input.method3Size = sizeOrRanges;
        input.method3Start = start;
        break;
    case 4:
        input.method4Size = sizeOrRanges;
        input.method4Start = start;
        break;
    // Rule 1 lands here, as does any number outside 2 to 4. The start is not used.
    default: input.method1Size = sizeOrRanges; break;
    }
}
