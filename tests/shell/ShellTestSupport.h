/*
 * Gives each shell test its own ShellModel, whose messages and questions go to ScriptedPrompts and
 * whose view calls go to RecordingView. A test queues its answers, calls the model, and compares
 * the recorded strings with ones built by the helpers here. The answers must be queued first,
 * because askPassword takes them at the moment of the question. TearDown then checks the state in
 * which the test left the shared Pdf engine.
 */
#pragma once

// A shell model on real engines with scripted prompts, a recording view and a
// temporary folder for fixtures.

#include "base/Prompts.h"
#include "engines/facades/TPdf.h"
#include "shell/ShellModel.h"
#include "support/PdfFixtures.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <gtest/gtest.h>

// Records every message and password question in order; answers the questions from
// a queue (an exhausted queue answers like Cancel).
class ScriptedPrompts : public Prompts {
public:
    QStringList events;  // "message: <text>" / "password: <caption> | <prompt>"
    QStringList answers;

    void showMessage(const QString& text) override { events << QStringLiteral("message: ") + text; }
    // The question is recorded before an answer is taken, so a cancelled one still appears in
    // events.
    QString askPassword(const QString& caption, const QString& prompt) override
    {
        events << QStringLiteral("password: ") + caption + QStringLiteral(" | ") + prompt;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    // Drops the password questions and cuts the prefix, which is 9 characters long: "message: abc"
    // gives "abc".
    QStringList messages() const
    {
        QStringList texts;
        for (const QString& event : events)
            if (event.startsWith(QLatin1String("message: ")))
                texts << event.mid(9);
        return texts;
    }
};

// Keeps the order of calls within each list, but not the order between a refresh, a state change
// and a selection.
class RecordingView : public ShellView {
public:
    QVector<FileListKind> refreshed;
    int stateChanges = 0;
    struct Selection {
        FileListKind kind;
        int row;
        bool focus;
    };
    QVector<Selection> selections;

    void refreshFileGrid(FileListKind kind) override { refreshed << kind; }
    void shellStateChanged() override { ++stateChanges; }
    void selectGridRow(FileListKind kind, int row, bool focus) override { selections.append({kind, row, focus}); }
};

// The model looks its texts up here through value(), so a key that is not in the table yields an
// empty string.
inline const QHash<QString, QString>& testTranslations()
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("MsgEnterPassw"), QStringLiteral("Enter the password")},
        {QStringLiteral("GridPassword"), QStringLiteral("Password")},
        {QStringLiteral("MsgErrTab"), QStringLiteral("Choose the Split, Merge or Mix page first")},
        {QStringLiteral("MsgErrExtension"), QStringLiteral("Not a PDF file:")},
    };
    return texts;
}

// The question for `file`: the caption, and the sentence that names the file.
inline QString passwordQuestion(const QString& file)
{
    // The caption repeats the MsgEnterPassw text of testTranslations, so the two have to change
    // together.
    return QStringLiteral("password: Enter the password | Password of the file ") + QFileInfo(file).fileName();
}
// Starts with a semicolon because it is joined directly to the engine's text.
inline const QString kAdvice = QStringLiteral("; Please save the file with a different encoding and then retry.");
inline const QString kPdfiumPassword = QStringLiteral("Password required or incorrect password");
inline const QString kServerPassword = QStringLiteral("A password is required to open the PDF document");

class ShellTest : public ::testing::Test {
protected:
    ShellTest()
        : model(engines, prompts, [](const QString& key) { return testTranslations().value(key); })
    {
        model.setView(&view);
    }

    // The check is here and not in the constructor, where ASSERT cannot be used; a failure here
    // also skips the test body.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // After every inspection Pdf must be closed with an empty password, free for the jobs.
    void TearDown() override
    {
        EXPECT_FALSE(engines.Pdf.Active());
        EXPECT_TRUE(engines.Pdf.Password().isEmpty());
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString folder() const { return dir.path() + QLatin1Char('/'); }

    // The first letter of the name becomes the label prefix, so page 3 of twelve.pdf carries the
    // text "t3".
    QString pdf(const QString& name, int pages = 1) { return makePdf(path(name), pages, name.left(1)); }
    QString encryptedPdf(const QString& name, int pages, const QString& userPassword,
                         FixtureEncryption encryption = FixtureEncryption::Aes256)
    {
        FixtureSpec fixture;
        fixture.pages = pages;
        fixture.encryption = encryption;
        fixture.userPassword = userPassword;
        // User and owner passwords differ, "pw" giving "pw-owner", so a test that types "pw" opens
        // the file as its user.
        fixture.ownerPassword = userPassword + QStringLiteral("-owner");
        return makePdf(path(name), fixture);
    }
    QString fileWith(const QString& name, const QByteArray& bytes);

public:
    // Columns 1-4 of a table row, for compact comparisons.
    static QStringList row(const TFileList& list, int r)
    {
        return {list.cell(1, r), list.cell(2, r), list.cell(3, r), list.cell(4, r)};
    }
    static QStringList names(const TFileList& list, int rows)
    {
        QStringList result;
        for (int r = 1; r <= rows; ++r)
            result << list.cell(1, r);
        return result;
    }

protected:
    // The order of these members matters. The model is built from engines and prompts and gets the
    // view, so it comes last and is destroyed first. The folder comes first and is removed after
    // everything that may still hold a file in it.
    QTemporaryDir dir;
    PdfEngines engines;
    ScriptedPrompts prompts;
    RecordingView view;
    ShellModel model;
};
