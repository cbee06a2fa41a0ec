/*
 * Turns environment variables, read anew at each call, into the corpus folder, the CI rule and the
 * sampling choice.
 */
#include "support/Corpus.h"

#include <QDir>

QString corpusFolder()
{
    QString shared = qEnvironmentVariable("FOLIOWEAVE_SHARED_DIR");
    if (shared.isEmpty())
        shared = QStringLiteral(FOLIOWEAVE_SOURCE_DIR "/../shared");
    return QDir(shared).filePath(QStringLiteral("corpus"));
}

bool corpusRequired()
{
    const QString ci = qEnvironmentVariable("CI");
    return !ci.isEmpty() && ci != QLatin1String("false") && ci != QLatin1String("0");
}

int corpusSampleStride()
{
    const int stride = qEnvironmentVariableIntValue("FOLIOWEAVE_CORPUS_SAMPLE");
    return stride > 1 ? stride : 1;
}

bool inCorpusSample(int manifestRow)
{
    // With a stride of 5 this takes rows 0, 5, 10 and so on.
    return manifestRow % corpusSampleStride() == 0;
}
