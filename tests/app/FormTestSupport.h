#pragma once

// The real main window on the offscreen platform, with a private settings store,
// scripted prompts and dialogs, and a data folder (languages/, testFile.pdf) of the
// test's own choosing.

#include "app/FileDialogs.h"
#include "app/Main.h"
#include "base/Prompts.h"
#include "settings/IsolatedSettingsStore.h"
#include "support/PdfFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Records every message, error and password question in order; answers the
// questions from a queue (an exhausted queue answers like Cancel).
class ScriptedPrompts : public Prompts {
public:
    QStringList events;  // "message: <text>", "error: <text>", "password: <caption> | <prompt>"
    QStringList passwords;

    void showMessage(const QString& text) override { events << QStringLiteral("message: ") + text; }
    void showError(const QString& text) override { events << QStringLiteral("error: ") + text; }
    QString askPassword(const QString& caption, const QString& prompt) override
    {
        events << QStringLiteral("password: ") + caption + QStringLiteral(" | ") + prompt;
        return passwords.isEmpty() ? QString() : passwords.takeFirst();
    }
    QStringList messages() const { return texts(QStringLiteral("message: ")); }
    QStringList errors() const { return texts(QStringLiteral("error: ")); }

private:
    QStringList texts(const QString& prefix) const
    {
        QStringList result;
        for (const QString& event : events)
            if (event.startsWith(prefix))
                result << event.mid(prefix.size());
        return result;
    }
};

// Answers the window's file dialogs from queues; an exhausted queue answers Cancel.
class ScriptedDialogs : public FileDialogs {
public:
    QList<QStringList> openAnswers;
    QStringList saveAnswers;
    QStringList folderAnswers;
    // What the window asked: "open multiple", "open single", "save <name>", "folder <start>".
    QStringList calls;

    QStringList openPdfFiles(QWidget*, bool multiple) override
    {
        calls << (multiple ? QStringLiteral("open multiple") : QStringLiteral("open single"));
        return openAnswers.isEmpty() ? QStringList() : openAnswers.takeFirst();
    }
    QString savePdfFile(QWidget*, const QString& fileName) override
    {
        calls << QStringLiteral("save ") + fileName;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    QString chooseFolder(QWidget*, const QString& startFolder) override
    {
        calls << QStringLiteral("folder ") + startFolder;
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
};

// The shipped data folder: languages/ and testFile.pdf beside the test program.
inline QString shippedDataFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // No update request from a test window.
        IsolatedSettingsStore::write(QStringLiteral("checkForUpdates"), QStringLiteral("0"));
    }

    void TearDown() override { form.reset(); }

    QString path(const QString& name) const { return dir.filePath(name); }

    // A data folder of the test's own: the given language files and, unless told
    // otherwise, a copy of the shipped sample file.
    QString makeDataFolder(const QList<QPair<QString, QByteArray>>& languageFiles, bool withSample = true)
    {
        const QString folder = dir.filePath(QStringLiteral("data%1").arg(++dataFolders));
        QDir().mkpath(folder + QStringLiteral("/languages"));
        for (const auto& [name, text] : languageFiles) {
            QFile file(folder + QStringLiteral("/languages/") + name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        if (withSample)
            makePdf(folder + QStringLiteral("/testFile.pdf"), 1);
        return folder + QLatin1Char('/');
    }

    TFormTest& createForm(const QString& dataFolder = shippedDataFolder())
    {
        FormTestServices services;
        services.prompts = &prompts;
        services.dialogs = &dialogs;
        services.dataFolder = dataFolder;
        services.desktopLocale = desktopLocale;
        form = std::make_unique<TFormTest>(services);
        return *form;
    }

    // Shows the window as the message loop would (FormShow runs) and lets it settle.
    void showForm()
    {
        form->show();
        QCoreApplication::processEvents();
    }

    IsolatedSettingsStore store;
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormTest> form;
    int dataFolders = 0;
    // The desktop's language for a first start: English whatever desktop runs the tests.
    QLocale desktopLocale{QLocale::English, QLocale::UnitedStates};
};
