/*
 * Writes raw bytes into the test's temporary folder and fails the test on an incomplete write.
 */
#include "ShellTestSupport.h"

#include <QFile>

QString ShellTest::fileWith(const QString& name, const QByteArray& bytes)
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << name.toStdString();
    return file.fileName();
}
