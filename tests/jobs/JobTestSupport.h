#pragma once

// Helpers shared by the job tests: a host that records what a job shows, and
// read-back of the files a job wrote.

#include "jobs/JobHost.h"
#include "jobs/JobInputs.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Records every message and every progress-bar change, in order, as text:
// "message: <text>", "show", "hide", "progress <n>". Answers no password question.
class RecordingJobHost : public JobHost, public Prompts {
public:
    Prompts& prompts() override { return *this; }
    QString translate(const QString& key) override;
    void setProgressVisible(bool visible) override;
    void setProgress(int percent) override;
    void showMessage(const QString& text) override;
    QString askPassword(const QString&, const QString&) override;

    QStringList events;
    QStringList messages() const;       // the texts of the "message: " events
    QList<int> progressValues() const;  // the values of the "progress " events
    int passwordQuestions = 0;
};

// The translation every test expects for a key: "<key> text".
QString translatedText(const QString& key);

// A temporary folder with a sources folder and an output folder (both ending in "/").
struct JobFolders {
    QTemporaryDir root;
    QString sources;
    QString outputs;
    JobFolders();
};

SourceFile sourceAt(const QString& path, const QString& password = QString());

// Sets the split rule (1 to 4) and its fields: for rule 2 `sizeOrRanges` is the
// ranges text, for the others the size; `start` is the first page of rules 3 and 4.
void setSplitRule(SplitInput& input, int rule, const QString& sizeOrRanges, const QString& start = QStringLiteral("1"));

// Names of the files in folder, sorted.
QStringList fileNames(const QString& folder);

// The labels of every PDF in folder, by file name.
QMap<QString, QStringList> labelsOfFolder(const QString& folder, const QString& password = QString());

// Every text value of the output's document information.
QStringList documentInfoTexts(const QString& path, const QString& password = QString());

// Outline read back: one line per entry, "<indent><title>", children indented by two blanks.
QStringList outlineLines(const QString& path);

// The stamp the tests finish their outputs with.
ProtectionSettings testProtection();

QByteArray fileBytes(const QString& path);
