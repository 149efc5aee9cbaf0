#include "platform/apppaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

/// Folders land under the XDG locations or under one base folder, and the
/// private temporary folder is really private.
class TestAppPaths : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void followsXdgFolders()
    {
        AppPaths::setBaseDirectory({});
        QCOMPARE(AppPaths::cacheDirectory(), qEnvironmentVariable("XDG_CACHE_HOME") + "/orvanta-player");
        QCOMPARE(AppPaths::configDirectory(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/orvanta-player");
        QCOMPARE(AppPaths::dataDirectory(), qEnvironmentVariable("XDG_DATA_HOME") + "/orvanta-player");
        QVERIFY(QFileInfo(AppPaths::cacheDirectory()).isDir());
    }

    void baseDirectoryHoldsEverything()
    {
        QTemporaryDir base;
        AppPaths::setBaseDirectory(base.path());
        QVERIFY(AppPaths::configDirectory().startsWith(base.path()));
        QVERIFY(AppPaths::dataDirectory().startsWith(base.path()));
        QVERIFY(AppPaths::cacheDirectory().startsWith(base.path()));
        AppPaths::setBaseDirectory({});
    }

    void privateTempIsOwnerOnly()
    {
        const QString dir = AppPaths::privateTempDirectory();
        QVERIFY(!dir.isEmpty());
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 0777, 0700u);
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
