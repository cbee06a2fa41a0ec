#pragma once

#include "localisation/TAppLanguages.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Writes `bytes` to `path` exactly as given (no encoding, no line-end changes).
inline QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    return path;
}

// A catalogue whose messages are collected instead of shown.
struct RecordingCatalogue {
    explicit RecordingCatalogue(QObject* owner = nullptr)
        : catalogue(owner, [this](const QString& text) { messages.append(text); })
    {}
    QStringList messages;
    TAppLanguages catalogue;
};

// Registers a caption setter (and a window test) for one test and puts the previous
// ones back afterwards, so tests never leak their hooks into each other.
class HookGuard {
public:
    explicit HookGuard(TAppLanguages::CaptionSetter setter, TAppLanguages::WindowTest test = {})
        : previousSetter_(TAppLanguages::setCaptionSetter(std::move(setter)))
        , previousTest_(TAppLanguages::setWindowTest(std::move(test)))
    {}
    ~HookGuard()
    {
        TAppLanguages::setCaptionSetter(std::move(previousSetter_));
        TAppLanguages::setWindowTest(std::move(previousTest_));
    }
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;

private:
    TAppLanguages::CaptionSetter previousSetter_;
    TAppLanguages::WindowTest previousTest_;
};

// The source tree's language folder, ending with a separator.
inline QString shippedLanguagesFolder()
{
    return QStringLiteral(FOLIOWEAVE_SOURCE_DIR "/languages/");
}
