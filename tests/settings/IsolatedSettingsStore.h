#pragma once

// A private settings store for one test: XDG_CONFIG_HOME and XDG_DATA_HOME point into a
// temporary folder (so the settings file and the password key file are the test's own),
// and no session bus is named, so the password goes to the key file unless a test
// starts a keyring of its own. Everything is put back when the object goes.

#include "settings/RegistryAccess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

// Sets or unsets environment variables for a scope and restores them afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    void set(const char* name, const QByteArray& value)
    {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name)
    {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char* name)
    {
        saved_.emplace_back(QByteArray(name),
                            qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

class IsolatedSettingsStore {
public:
    IsolatedSettingsStore()
    {
        QDir(root_.path()).mkpath(QStringLiteral("config"));
        QDir(root_.path()).mkpath(QStringLiteral("data"));
        env_.set("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        env_.set("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        env_.unset("DBUS_SESSION_BUS_ADDRESS");
    }

    QString root() const { return root_.path(); }
    QString configHome() const { return root_.path() + QStringLiteral("/config"); }
    QString dataHome() const { return root_.path() + QStringLiteral("/data"); }
    QString settingsFile() const { return settingsFilePath(); }
    QString keyFile() const { return dataHome() + QStringLiteral("/Tolvane/Folioweave/password.key"); }
    ScopedEnvironment& environment() { return env_; }

    // The settings file as bytes (empty when there is none).
    QByteArray fileText() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Writes the settings file by hand, as a user or an earlier version would.
    void writeFile(const QByteArray& text) const
    {
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QFile file(settingsFile());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
    }

    static QString read(const QString& name)
    {
        return registryValueText(ReadRegistryValue(HKEY_CURRENT_USER_ROOT, RegistryKeyPath, name));
    }
    static void write(const QString& name, const QVariant& value, quint8 type = rdtString)
    {
        WriteRegistryValue(HKEY_CURRENT_USER_ROOT, RegistryKeyPath, name, value, type);
    }

private:
    QTemporaryDir root_;
    ScopedEnvironment env_;
};
