// The data folder is found from wherever the installed tree was put: from the
// program in bin/ and from the window program in the private folder alike.

#include "FolioweaveBuild.h"
#include "shell/AppPaths.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppPaths, TheDataFolderIsFoundFromTheProgramAndFromThePrivateFolder)
{
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("moved prefix"));
    const QString bin = prefix + QStringLiteral("/bin/");
    const QString privateFolder = QDir::cleanPath(bin + QStringLiteral(FOLIOWEAVE_PRIVATE_DIR_FROM_PROGRAM)) + QLatin1Char('/');
    const QString data = prefix + QStringLiteral("/share/folioweave/");
    for (const QString& folder : {bin, privateFolder, data + QStringLiteral("languages")})
        ASSERT_TRUE(QDir().mkpath(folder));

    EXPECT_EQ(AppPaths::dataFolderFor(bin), data);
    EXPECT_EQ(AppPaths::dataFolderFor(privateFolder), data);

    // A build folder or an unpacked copy keeps its data beside the program.
    ASSERT_TRUE(QDir().mkpath(bin + QStringLiteral("languages")));
    EXPECT_EQ(AppPaths::dataFolderFor(bin), bin);
}
