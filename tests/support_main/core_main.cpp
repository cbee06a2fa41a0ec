#include "engines/pdf/PdfSourceFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstring>

// Core tests need an application object for Qt's plugin lookup (image readers) and event loops.
// --pages-per-reading=N (or FOLIOWEAVE_TEST_PAGES_PER_READING=N) runs them with documents
// of more than N pages read on demand, N pages between readings, so that small fixtures
// take that path too; the probe programs the tests start are given the same through the
// environment.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char* const option = "--pages-per-reading=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0)
            qputenv("FOLIOWEAVE_TEST_PAGES_PER_READING", QByteArray(argv[i] + std::strlen(option)));
    QCoreApplication app(argc, argv);
    PdfSourceFile::setPagesPerReading(qEnvironmentVariableIntValue("FOLIOWEAVE_TEST_PAGES_PER_READING"));
    return RUN_ALL_TESTS();
}
