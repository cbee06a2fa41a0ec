// Times the inspection that runs when a file is added to a list (getPageCount),
// on both engine paths, and reports how much it read (read(2) bytes, which count
// qpdf's buffer refills after each seek, so they can exceed a small file's size),
// next to qpdf alone doing the least an inspection can: open, walk the page tree.
//
//   bench_inspect_pagecount FILE...             median of 5 inspections per file and engine
//   bench_inspect_pagecount --make-large OUT MB [PAGES]
//                                               writes a PDF of about MB megabytes of incompressible
//                                               image data (PAGES pages; default one per 2.5 MB);
//                                               with PAGES, the pictures are stored Flate-compressed
//                                               (stored blocks), as compressed pictures are, so that
//                                               a copy passes them through unchanged

#include "base/Prompts.h"
#include "engines/facades/TPdf.h"
#include "shell/ShellModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

class BenchPrompts : public Prompts {
public:
    int messages = 0;
    void showMessage(const QString& text) override
    {
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    QString askPassword(const QString&, const QString&) override { return {}; }
};

// Bytes this process has read through read(2) so far (Linux /proc), -1 elsewhere.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

int makeLarge(const QString& out, int megabytes, int pageCount)
{
    const qint64 total = qint64(megabytes) * 1000 * 1000;
    const int pages = pageCount > 0 ? pageCount : std::max(1, int(total / (2500 * 1000)));
    // An RGB picture 1000 pixels wide with as many rows as its share of the size.
    const int height = std::max(1, int(total / pages / 3000));
    const size_t imageBytes = size_t(height) * 3000;
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    std::mt19937_64 random(20240101);
    std::string data(imageBytes, '\0');
    for (int n = 0; n < pages; ++n) {
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            const auto value = random();
            std::memcpy(&data[i], &value, 8);
        }
        auto image = QPDFObjectHandle::newStream(&pdf, data);
        image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(1000));
        image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(height));
        image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
        image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] /Resources << /XObject << >> >> >>");
        page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "q 595 0 0 496 0 173 cm /Im0 Do Q\n"));
        helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    const QByteArray outputName = QFile::encodeName(out);  // the writer keeps the pointer until it writes
    QPDFWriter writer(pdf, outputName.constData());
    if (pageCount > 0)
        Pl_Flate::setCompressionLevel(0);  // random data does not compress: stored blocks, quickly
    else
        writer.setCompressStreams(false);  // random data does not compress; spare the time
    writer.write();
    std::printf("wrote %s: %d pages, %.1f MB\n", qPrintable(out), pages, QFileInfo(out).size() / 1e6);
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if ((args.size() == 3 || args.size() == 4) && args[0] == QLatin1String("--make-large"))
        return makeLarge(args[1], args[2].toInt(), args.size() == 4 ? args[3].toInt() : 0);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: %s FILE... | --make-large OUT MB [PAGES]\n", argv[0]);
        return 2;
    }

    PdfEngines engines;
    BenchPrompts prompts;
    ShellModel model(engines, prompts, {});
    constexpr int Runs = 5;
    int failures = 0;
    std::printf("%-28s %10s %8s %-9s %12s %12s\n", "file", "MB", "pages", "engine", "median ms", "read/inspect");
    for (const QString& file : args) {
        const double megabytes = QFileInfo(file).size() / 1e6;
        for (const char* engine : {"pdfium", "pdfsharp"}) {
            model.engineText = QString::fromLatin1(engine);
            std::vector<double> times;
            qint32 pages = -1;
            const qint64 readBefore = bytesRead();
            for (int run = 0; run < Runs; ++run) {
                QString password;
                pages = -1;
                QElapsedTimer timer;
                timer.start();
                model.getPageCount(file, password, pages);
                times.push_back(timer.nsecsElapsed() / 1e6);
            }
            const qint64 readPerRun = readBefore < 0 ? -1 : (bytesRead() - readBefore) / Runs;
            if (pages < 0)
                ++failures;
            std::printf("%-28s %10.1f %8d %-9s %12.2f %9.2f MB\n", qPrintable(QFileInfo(file).fileName()), megabytes, int(pages),
                        engine, median(times), readPerRun / 1e6);
        }
        // The floor: qpdf itself opening the file and walking its page tree.
        std::vector<double> times;
        size_t pages = 0;
        const qint64 readBefore = bytesRead();
        for (int run = 0; run < Runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            try {
                QPDF pdf;
                pdf.setSuppressWarnings(true);
                pdf.processFile(QFile::encodeName(file).constData());
                pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
            } catch (const std::exception&) {
                pages = 0;
            }
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        const qint64 readPerRun = readBefore < 0 ? -1 : (bytesRead() - readBefore) / Runs;
        std::printf("%-28s %10.1f %8d %-9s %12.2f %9.2f MB\n", qPrintable(QFileInfo(file).fileName()), megabytes, int(pages),
                    "qpdf-lib", median(times), readPerRun / 1e6);
    }
    return failures == 0 && prompts.messages == 0 ? 0 : 1;
}
