#pragma once

// Helpers shared by the engine tests: a scratch folder and read-back of what an
// output holds besides its pages (outlines, form fields, links).

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <functional>
#include <memory>

#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

class EngineTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QStringList filesIn(const QString& folder = QString()) const
    {
        return QDir(folder.isEmpty() ? dir_.path() : folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QTemporaryDir dir_;
};

inline std::unique_ptr<QPDF> readPdf(const QString& file, const QString& password = QString())
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    const std::string pw = password.toStdString();
    pdf->processFile(QFile::encodeName(file).constData(), password.isEmpty() ? nullptr : pw.c_str());
    return pdf;
}

// Index (from 0) of `page` in the document, -1 when it is not one of its pages.
inline int pageIndex(QPDF& pdf, QPDFObjectHandle page)
{
    if (!page.isInitialized() || page.isNull())
        return -1;
    const auto& pages = pdf.getAllPages();
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].getObjGen() == page.getObjGen())
            return static_cast<int>(i);
    return -1;
}

// The outline tree as lines "<indent><title> -> <page from 1 or ->-" >", children indented by two blanks.
inline QStringList outlineLines(const QString& file)
{
    auto pdf = readPdf(file);
    QPDFOutlineDocumentHelper outlines(*pdf);
    QStringList lines;
    std::function<void(std::vector<QPDFOutlineObjectHelper>, int)> walk = [&](std::vector<QPDFOutlineObjectHelper> items,
                                                                              int depth) {
        for (auto& item : items) {
            const int page = pageIndex(*pdf, item.getDestPage());
            lines << QString(depth * 2, QLatin1Char(' ')) + QString::fromStdString(item.getTitle()) + QStringLiteral(" -> ")
                         + (page < 0 ? QStringLiteral("-") : QString::number(page + 1));
            walk(item.getKids(), depth + 1);
        }
    };
    walk(outlines.getTopLevelOutlines(), 0);
    return lines;
}

// "<fully qualified name>=<value>" of every terminal form field, in document order.
inline QStringList formFields(const QString& file)
{
    auto pdf = readPdf(file);
    QPDFAcroFormDocumentHelper forms(*pdf);
    QStringList fields;
    for (auto& field : forms.getFormFields())
        fields << QString::fromStdString(field.getFullyQualifiedName()) + QLatin1Char('=')
                      + QString::fromStdString(field.getValueAsString());
    return fields;
}

// For each page (from 1), the pages its link annotations go to ("-" for none found).
inline QStringList linkTargets(const QString& file)
{
    auto pdf = readPdf(file);
    QPDFOutlineDocumentHelper names(*pdf);
    QStringList result;
    for (auto page : pdf->getAllPages()) {
        QStringList targets;
        auto annots = page.getKey("/Annots");
        for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
            auto annot = annots.getArrayItem(i);
            if (!annot.getKey("/Subtype").isNameAndEquals("/Link"))
                continue;
            auto dest = annot.hasKey("/Dest") ? annot.getKey("/Dest") : annot.getKey("/A").getKey("/D");
            if (dest.isString() || dest.isName())
                dest = names.resolveNamedDest(dest);
            const int target = dest.isArray() && dest.getArrayNItems() > 0 ? pageIndex(*pdf, dest.getArrayItem(0)) : -1;
            targets << (target < 0 ? QStringLiteral("-") : QString::number(target + 1));
        }
        result << targets.join(QLatin1Char(','));
    }
    return result;
}

// Number of objects of the file that are pages (in the page tree or not).
inline int pageObjectCount(const QString& file)
{
    auto pdf = readPdf(file);
    int count = 0;
    for (auto& object : pdf->getAllObjects())
        if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page"))
            ++count;
    return count;
}
