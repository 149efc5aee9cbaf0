/*
 * Feeds saved JSON answers to runDecode and checks the return code, the printed JSON and the error
 * text. The command takes a path, so run() first writes each answer into a temporary directory
 * that lives as long as the test object. The expected codes are 0 for a decoded answer, 1 for an
 * answer that cannot be decoded and 2 for bad arguments. Slots ending in _data supply rows to the
 * slot of the same name, and the last pair calls XtreamError::maskPasswords directly.
 */
#include "xtream/decodecommand.h"
#include "xtream/xtreamerror.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {
// JSON fixtures are written with single quotes to stay readable.
QByteArray j(const char *text)
{
    // The replacement hits quotes inside values too, so a fixture cannot contain an apostrophe; a
    // backslash before one yields an escaped double quote.
    return QByteArray(text).replace('\'', '"');
}
}

/// Saved provider answers decode as the client decodes them and print back
/// with the answer's field names; a failure prints the client's message.
class TestDecodeCommand : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Returns -1 when the file cannot be written, which no test expects, so a setup failure is not
    // mistaken for a result of the command.
    int run(const QString &kind, const QByteArray &answer, QString *out, QString *err)
    {
        const QString path = m_dir.filePath(QStringLiteral("answer.json"));
        QFile f(path);
        // Truncate matters because each call reuses the same file name: a shorter answer must not
        // keep the tail of a longer one.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return -1;
        f.write(answer);
        // Closing writes out the buffered bytes before runDecode opens the path itself.
        f.close();
        // The streams append to the caller's strings, so two calls with the same strings leave
        // both texts in them.
        QTextStream o(out);
        QTextStream e(err);
        return runDecode({kind, path}, o, e);
    }

private Q_SLOTS:
    void decodesEachKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("answer");
        // Keys must be listed alphabetically and without blanks, because the check prints through
        // QJsonDocument, which sorts object keys.
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("live: lenient, absent fields left out")
            << "live" << j("[{'stream_id':'7','name':'Das Erste','num':3,'epg_channel_id':null,'extra':1}]")
            << j("[{'name':'Das Erste','num':3,'stream_id':7}]");
        // A year sent as the number 2020 comes out as the text '2020'.
        QTest::newRow("vod") << "vod" << j("[{'stream_id':1,'name':'Film','rating':'8.5','year':2020}]")
                             << j("[{'name':'Film','rating':'8.5','stream_id':1,'year':'2020'}]");
        // A series without a name is printed with the name 'Serie'.
        QTest::newRow("series") << "series" << j("[{'series_id':2,'cover':'c.jpg'}]")
                                << j("[{'cover':'c.jpg','name':'Serie','series_id':2}]");
        // Sorted by name and not by id: 'A' with id 2 precedes 'b' with id 1.
        QTest::newRow("categories in the client's order")
            << "categories" << j("[{'category_id':'1','category_name':'b'},{'category_id':'2','category_name':'A'}]")
            << j("[{'category_id':'2','category_name':'A'},{'category_id':'1','category_name':'b'}]");
        QTest::newRow("vodinfo, empty list as absent map")
            << "vodinfo" << j("{'info':[],'movie_data':{'stream_id':5,'name':'F','container_extension':'mkv'}}")
            << j("{'movie_data':{'container_extension':'mkv','name':'F','stream_id':5}}");
        QTest::newRow("seriesinfo")
            << "seriesinfo"
            << j("{'seasons':[{'season_number':1,'name':'S1'}],'episodes':{'1':[{'id':'11','episode_num':1,'title':'A','info':{'duration':'00:40:00'}}]}}")
            << j("{'episodes':{'1':[{'episode_num':1,'id':'11','info':{'duration':'00:40:00'},'title':'A'}]},'seasons':[{'name':'S1','season_number':1}]}");
        QTest::newRow("login without the password")
            << "login" << j("{'user_info':{'username':'u','password':'geheim','auth':1,'exp_date':null},'server_info':{'port':'80'}}")
            << j("{'server_info':{'port':'80'},'user_info':{'auth':1,'username':'u'}}");
        // Types are evened out in both directions: auth '1' becomes the number 1, while port 8080
        // becomes the text '8080'.
        QTest::newRow("login as real panels write it")
            << "login" << j("{'user_info':{'auth':'1','status':'Active','exp_date':1790000000,'max_connections':2,'allowed_output_formats':['ts']},'server_info':{'port':8080}}")
            << j("{'server_info':{'port':'8080'},'user_info':{'allowed_output_formats':['ts'],'auth':1,'exp_date':'1790000000','max_connections':'2','status':'Active'}}");
        // The position in the list becomes the season key, so the first entry lands under '0'; the
        // null at position 1 leaves no key '1'.
        QTest::newRow("seriesinfo with episodes as list")
            << "seriesinfo" << j("{'episodes':[[{'id':7,'episode_num':'1'}],null]}")
            << j("{'episodes':{'0':[{'episode_num':1,'id':'7'}]}}");
        QTest::newRow("shortepg")
            << "shortepg" << j("{'epg_listings':[{'id':'9','title':'VGl0ZWw=','start_timestamp':'100'}]}")
            << j("{'epg_listings':[{'id':'9','start_timestamp':'100','title':'VGl0ZWw='}]}");
    }

    void decodesEachKind()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, expected);
        QString out, err;
        QCOMPARE(run(kind, answer, &out, &err), 0);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // Parsing again makes the command's own whitespace irrelevant; output that is not JSON
        // gives an empty document and fails the comparison.
        const QJsonDocument printed = QJsonDocument::fromJson(out.toUtf8());
        QCOMPARE(printed.toJson(QJsonDocument::Compact), expected);
    }

    void failurePrintsTheClientsMessageWithoutThePassword()
    {
        // A cut-off answer cannot be read; the preview would show the password.
        QString out, err;
        const QByteArray answer = j("{'user_info':{'username':'u','password':'s3cr3t','auth':");
        QCOMPARE(run(QStringLiteral("login"), answer, &out, &err), 1);
        QVERIFY(out.isEmpty());
        QVERIFY2(err.startsWith(QStringLiteral("Die Antwort des Panels konnte nicht gelesen werden. (")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("\"password\":\"•••\"")), qPrintable(err));
        QVERIFY(!err.contains(QStringLiteral("s3cr3t")));

        // A live answer must be a list, so a valid but wrong top-level type also ends in code 1.
        QCOMPARE(run(QStringLiteral("live"), "{}", &out, &err), 1);
    }

    void badArguments()
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        // An unknown kind, a missing file and an empty argument list all share code 2.
        QCOMPARE(runDecode({QStringLiteral("filme"), QStringLiteral("x")}, o, e), 2);
        QCOMPARE(runDecode({QStringLiteral("live"), m_dir.filePath(QStringLiteral("fehlt.json"))}, o, e), 2);
        QCOMPARE(runDecode({}, o, e), 2);
        e.flush();
        QVERIFY(err.contains(QStringLiteral("Aufruf: orvanta-player --decode")));
        QVERIFY(err.contains(QStringLiteral("Die Datei kann nicht gelesen werden")));
    }

    void passwordMask_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("masked");
        // Single quotes stand for double quotes, as in the other fixtures.
        QTest::newRow("string") << j("{'password':'a\\'b','x':1}") << j("{'password':'•••','x':1}");
        // The mask supplies the closing quote that the cut removed, and the key matches regardless
        // of case.
        QTest::newRow("cut off by the preview") << j("{'Password' : 'abc") << j("{'Password' : '•••'");
        QTest::newRow("number") << j("{'password':1234}") << j("{'password':'•••'}");
        // Only a key named password triggers the mask, not a value with that text.
        QTest::newRow("other keys stay") << j("{'user':'password'}") << j("{'user':'password'}");
    }

    void passwordMask()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, masked);
        QCOMPARE(XtreamError::maskPasswords(QString::fromUtf8(text)), QString::fromUtf8(masked));
    }
};

QTEST_GUILESS_MAIN(TestDecodeCommand)
#include "tst_decodecommand.moc"
