#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>

// The settings tests run in one program. Tests of the suite "InChildProcess" need a
// process of their own (the keyring library keeps its first session-bus connection for
// the life of the process): a parent test starts this program again with
// FOLIOWEAVE_TEST_CHILD naming the one test to run. Other runs leave that suite out.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const QByteArray child = qgetenv("FOLIOWEAVE_TEST_CHILD");
    std::string filter = ::testing::GTEST_FLAG(filter);
    if (!child.isEmpty())
        filter = "InChildProcess." + child.toStdString();
    else
        filter += filter.find('-') == std::string::npos ? "-InChildProcess.*" : ":InChildProcess.*";
    ::testing::GTEST_FLAG(filter) = filter;
    return RUN_ALL_TESTS();
}
