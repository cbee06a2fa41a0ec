// The one inspection of a file before it is listed: open it through the selected
// engine, read its page count, and for an encrypted file ask for the password and
// prove it by opening the file with it.

#include "shell/ShellModel.h"
#include "engines/facades/EngineChoice.h"

#include "base/EngineError.h"
#include "engines/facades/PdfServer.h"
#include "engines/facades/TPdf.h"
#include "localisation/OwnTexts.h"

#include <exception>
#include <optional>

namespace {

const QString PdfiumPasswordText = QStringLiteral("Password required or incorrect password");
const QString ServerPasswordText = QStringLiteral("A password is required to open the PDF document");
const QString OpenErrorAdvice = QStringLiteral("Please save the file with a different encoding and then retry.");

struct CaughtError {
    QString text;
    QString className;
};

// The text and kind of the exception being handled; call only inside a catch block.
CaughtError currentError()
{
    try {
        throw;
    } catch (const FolioweaveError& error) {
        return {error.message(), error.className()};
    } catch (const std::exception& error) {
        return {QString::fromLocal8Bit(error.what()), QStringLiteral("Exception")};
    } catch (...) {
        return {QStringLiteral("Unknown error"), QString()};
    }
}

// Leaves Pdf closed with an empty password for the jobs, whatever state it is in.
void closeForJobs(TPdf& pdf) noexcept
{
    try {
        pdf.setActive(false);
    } catch (...) {}
    try {
        pdf.setPassword(QString());
    } catch (...) {}
}

}  // namespace

void ShellModel::getPageCount(const QString& file, QString& password, qint32& pageCount)
{
    // The selector is read afresh every time; only the exact text "pdfium" selects TPdf.
    try {
        if (selectsTPdf(engineText))
            getPageCountPdfium(file, password, pageCount);
        else
            getPageCountPdfSharp(file, password, pageCount);
    } catch (...) {
        // Both variants handle their own failures; this only stops a failing message
        // box from reaching the caller, which expects no error from an inspection.
    }
}

void ShellModel::getPageCountPdfium(const QString& file, QString& password, qint32& pageCount)
{
    TPdf& pdf = engines_.Pdf;
    try {
        std::optional<CaughtError> failure;
        try {
            pdf.setFileName(file);
            // A password someone left on the closed Pdf must not open the file
            // unasked: the list row would then lack the password the jobs need.
            pdf.setPassword(QString());
            pdf.setActive(true);
            pageCount = pdf.PageCount();
        } catch (...) {
            failure = currentError();
        }
        if (failure) {
            prompts_.showMessage(failure->text);
            if (failure->text == PdfiumPasswordText) {
                const QString entered = askFilePassword(file);
                if (!entered.isEmpty()) {
                    try {
                        pdf.setFileName(file);
                        pdf.setPassword(entered);
                        pdf.setActive(true);
                        pageCount = pdf.PageCount();
                        password = entered;
                    } catch (...) {
                        showOpenError(currentError().text);  // no second question
                    }
                }
            } else {
                showOpenError(failure->text);
            }
        }
    } catch (...) {
        // A message box failed; nothing more can be shown.
    }
    closeForJobs(pdf);
}

void ShellModel::getPageCountPdfSharp(const QString& file, QString& password, qint32& pageCount)
{
    // Reader and document are released when they go out of scope; nothing else to close.
    try {
        std::shared_ptr<PdfReaderClass> reader;
        std::optional<CaughtError> failure;
        try {
            reader = CoPdfReaderClass::Create();
            const std::shared_ptr<PdfDocument> document = reader->Open(file, pdfImport);
            pageCount = document->PageCount();
        } catch (...) {
            failure = currentError();
        }
        if (!failure)
            return;
        if (failure->text != ServerPasswordText || failure->className != QLatin1String("EOleException")) {
            showOpenError(failure->text);
            return;
        }
        prompts_.showMessage(failure->text);
        const QString entered = askFilePassword(file);
        if (entered.isEmpty())
            return;
        try {
            if (!reader)
                reader = CoPdfReaderClass::Create();
            const std::shared_ptr<PdfDocument> document = reader->Open(file, entered, pdfImport);
            pageCount = document->PageCount();
            password = entered;
        } catch (...) {
            showOpenError(currentError().text);  // no second question
        }
    } catch (...) {
        // A message box failed; nothing more can be shown.
    }
}

QString ShellModel::askFilePassword(const QString& file)
{
    // The question names the file: a drop of several files asks once for each.
    QString question = OwnTexts::text(translate_, OwnTexts::MsgPasswordForFile);
    const QString name = namePart(file);
    question = question.contains(QLatin1String("%1")) ? question.arg(name) : question + QLatin1Char(' ') + name;
    return prompts_.askPassword(translate(QStringLiteral("MsgEnterPassw")), question);
}

void ShellModel::showOpenError(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("PDFSharp"), applicationTitle, Qt::CaseInsensitive);
    prompts_.showMessage(shown + QStringLiteral("; ") + OpenErrorAdvice);
}
