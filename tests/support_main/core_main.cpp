#include "engines/PdfSource.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Core tests need an application object for Qt's plugin lookup (image readers) and event loops.
// FOLIOWEAVE_TEST_PAGES_PER_READING=N runs them with documents of more than N pages
// read on demand, N pages between readings, so that small fixtures take that path too.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    PdfSourceFile::setPagesPerReading(qEnvironmentVariableIntValue("FOLIOWEAVE_TEST_PAGES_PER_READING"));
    return RUN_ALL_TESTS();
}
