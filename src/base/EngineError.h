#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure that carries a message meant for the user. The class name lets
// callers tell the kinds apart the way the window's error display and the
// inspection do ("EPdfError" from TPdf, "EOleException" from the document
// server, "EConvertError" from number conversion, ...).
class FolioweaveError : public std::exception {
public:
    explicit FolioweaveError(QString message, QString className = QStringLiteral("Exception"))
        : message_(std::move(message))
        , className_(std::move(className))
        , utf8_(message_.toUtf8())
    {}

    const QString& message() const noexcept { return message_; }
    const QString& className() const noexcept { return className_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QString className_;
    QByteArray utf8_;
};

// Errors of the TPdf facade (open errors, wrong state, creation).
class EPdfError : public FolioweaveError {
public:
    explicit EPdfError(QString message)
        : FolioweaveError(std::move(message), QStringLiteral("EPdfError"))
    {}
};

// Errors of the document-server object model (reader, document, image, drawing).
class EOleException : public FolioweaveError {
public:
    explicit EOleException(QString message)
        : FolioweaveError(std::move(message), QStringLiteral("EOleException"))
    {}
};

// A text that is not a whole number: "'%s' is not a valid integer value".
class EConvertError : public FolioweaveError {
public:
    explicit EConvertError(QString message)
        : FolioweaveError(std::move(message), QStringLiteral("EConvertError"))
    {}
};

// The memory ran out while a document was read or built: the job cannot go on
// without what it was copying.
class EOutOfMemory : public FolioweaveError {
public:
    EOutOfMemory()
        : FolioweaveError(QStringLiteral("Out of memory"), QStringLiteral("EOutOfMemory"))
    {}
};

// File-system failures (create, write, rename), with the system's own text.
class EFileError : public FolioweaveError {
public:
    explicit EFileError(QString message)
        : FolioweaveError(std::move(message), QStringLiteral("EFCreateError"))
    {}
};
