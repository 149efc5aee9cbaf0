#include "xtream/namecompare.h"
#include "xtream/xtreamclient.h"
#include "xtream/xtreamdecoder.h"

#include <QTest>

using OptInt = std::optional<qint64>;
using OptText = std::optional<QString>;
Q_DECLARE_METATYPE(OptInt)
Q_DECLARE_METATYPE(OptText)

namespace {

QByteArray one(const QByteArray &key, const QByteArray &value)
{
    return "[{\"" + key + "\":" + value + "}]";
}

// JSON fixtures are written with single quotes to stay readable.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

} // namespace

/// Provider answers as the app reads them: lenient lists that never fail on one odd field,
/// strict details that fail as a whole, and the PHP empty-array quirk.
class TestXtreamDecoder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void flexInt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<OptInt>("expected");
        QTest::newRow("integer") << QByteArray("12") << OptInt(12);
        QTest::newRow("negative integer") << QByteArray("-5") << OptInt(-5);
        QTest::newRow("numeric text") << QByteArray("\"12\"") << OptInt(12);
        QTest::newRow("text with plus") << QByteArray("\"+7\"") << OptInt(7);
        QTest::newRow("text with minus") << QByteArray("\"-3\"") << OptInt(-3);
        QTest::newRow("fraction text") << QByteArray("\"12.9\"") << OptInt(12);
        QTest::newRow("fraction number") << QByteArray("12.9") << OptInt(12);
        QTest::newRow("negative fraction truncates toward zero") << QByteArray("-12.9") << OptInt(-12);
        QTest::newRow("7.0 as text") << QByteArray("\"7.0\"") << OptInt(7);
        QTest::newRow("exponent text") << QByteArray("\"1e3\"") << OptInt(1000);
        QTest::newRow("exponent number") << QByteArray("1E3") << OptInt(1000);
        QTest::newRow("empty text") << QByteArray("\"\"") << OptInt();
        QTest::newRow("letters") << QByteArray("\"abc\"") << OptInt();
        QTest::newRow("leading blank") << QByteArray("\" 12\"") << OptInt();
        QTest::newRow("trailing blank") << QByteArray("\"12 \"") << OptInt();
        QTest::newRow("infinity text") << QByteArray("\"inf\"") << OptInt();
        QTest::newRow("nan text") << QByteArray("\"nan\"") << OptInt();
        QTest::newRow("hex text") << QByteArray("\"0x10\"") << OptInt();
        QTest::newRow("boolean") << QByteArray("true") << OptInt();
        QTest::newRow("null") << QByteArray("null") << OptInt();
        QTest::newRow("object") << QByteArray("{\"a\":1}") << OptInt();
        QTest::newRow("array") << QByteArray("[1]") << OptInt();
        QTest::newRow("largest") << QByteArray("9223372036854775807") << OptInt(9223372036854775807LL);
        QTest::newRow("beyond 64 bits") << QByteArray("9223372036854775808") << OptInt();
        QTest::newRow("far beyond 64 bits") << QByteArray("123456789012345678901234567890") << OptInt();
        QTest::newRow("beyond 64 bits as text") << QByteArray("\"99999999999999999999\"") << OptInt();
        QTest::newRow("huge exponent") << QByteArray("1e400") << OptInt();
        QTest::newRow("huge exponent text") << QByteArray("\"1e30\"") << OptInt();
    }
    void flexInt()
    {
        QFETCH(QByteArray, json);
        QFETCH(OptInt, expected);
        // The reader never fails the list: the channel is there, only `num` varies.
        auto r = XtreamDecoder::liveStreams(one("num", json));
        QVERIFY2(r.value.has_value(), qPrintable(r.error));
        QCOMPARE(r.value->size(), 1);
        QCOMPARE(r.value->first().num, expected);
    }

    void requiredIntFallsBackToZero()
    {
        auto r = XtreamDecoder::liveStreams(j("[{'stream_id':'1024'},{'stream_id':1024},{'stream_id':''},{'stream_id':false}]"));
        QVERIFY(r);
        QCOMPARE(r.value->at(0).stream_id, 1024);
        QCOMPARE(r.value->at(0), r.value->at(1));
        QCOMPARE(r.value->at(2).stream_id, 0);
        QCOMPARE(r.value->at(3).stream_id, 0);
    }

    void flexString_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<OptText>("expected");
        QTest::newRow("text") << QByteArray("\"abc\"") << OptText("abc");
        QTest::newRow("text is not trimmed") << QByteArray("\" a \"") << OptText(" a ");
        QTest::newRow("escapes and umlauts") << QByteArray("\"K\\u00e4se \\\"x\\\"\"") << OptText(QStringLiteral("Käse \"x\""));
        QTest::newRow("empty text") << QByteArray("\"\"") << OptText();
        QTest::newRow("integer") << QByteArray("5") << OptText("5");
        QTest::newRow("negative integer") << QByteArray("-5") << OptText("-5");
        QTest::newRow("fraction truncates") << QByteArray("12.7") << OptText("12");
        QTest::newRow("whole float") << QByteArray("4.0") << OptText("4");
        QTest::newRow("boolean") << QByteArray("false") << OptText();
        QTest::newRow("null") << QByteArray("null") << OptText();
        QTest::newRow("object") << QByteArray("{}") << OptText();
        QTest::newRow("beyond 64 bits") << QByteArray("123456789012345678901234567890") << OptText();
    }
    void flexString()
    {
        QFETCH(QByteArray, json);
        QFETCH(OptText, expected);
        auto r = XtreamDecoder::vodStreams(one("category_id", json));
        QVERIFY2(r.value.has_value(), qPrintable(r.error));
        QCOMPARE(r.value->first().category_id, expected);
    }

    void listRecordsFromEmptyObjects()
    {
        auto cats = XtreamDecoder::categories("[{}]");
        QVERIFY(cats);
        QCOMPARE(cats.value->first().category_id, QString());
        QCOMPARE(cats.value->first().category_name, QStringLiteral("Ohne Namen"));
        QCOMPARE(cats.value->first().parent_id, OptText());

        auto live = XtreamDecoder::liveStreams("[{}]");
        QCOMPARE(live.value->first().name, QStringLiteral("Sender"));
        QCOMPARE(live.value->first().num, OptInt());
        auto films = XtreamDecoder::vodStreams("[{}]");
        QCOMPARE(films.value->first().name, QStringLiteral("Film"));
        QCOMPARE(films.value->first().stream_id, 0);
        auto series = XtreamDecoder::seriesStreams("[{\"name\":\"\"}]");
        QCOMPARE(series.value->first().name, QStringLiteral("Serie"));
    }

    void fullFilmRecord()
    {
        auto r = XtreamDecoder::vodStreams(j("[{'num':1,'name':'Ein Film','stream_type':'movie','stream_id':'77','stream_icon':'http://x/i.jpg','rating':7.5,'added':'1700000000','category_id':'12','container_extension':'mkv','year':2021,'trailer':'abc','tmdb':12345,'extra':{'nested':[1,2]}}]"));
        QVERIFY2(r, qPrintable(r.error));
        const VodStream &f = r.value->first();
        QCOMPARE(f.stream_id, 77);
        QCOMPARE(f.name, QStringLiteral("Ein Film"));
        QCOMPARE(f.rating, OptText("7"));
        QCOMPARE(f.year, OptText("2021"));
        QCOMPARE(f.tmdb, OptText("12345"));
        QCOMPARE(f.container_extension, OptText("mkv"));
        QCOMPARE(f.stream_type, OptText("movie"));
    }

    void listFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("bare number in the list") << QByteArray("[{\"name\":\"a\"}, 5]");
        QTest::newRow("object instead of list") << QByteArray("{\"name\":\"a\"}");
        QTest::newRow("html page") << QByteArray("<html><body>Wartung</body></html>");
        QTest::newRow("empty body") << QByteArray();
        QTest::newRow("cut off") << QByteArray("[{\"name\":\"a\"},{\"name\":");
    }
    void listFailures()
    {
        QFETCH(QByteArray, json);
        auto r = XtreamDecoder::liveStreams(json);
        QVERIFY(!r);
        QVERIFY(!r.error.isEmpty());
    }

    void strictRecords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("login accepted") << "login" << QByteArray(j("{'user_info':{'auth':1,'exp_date':'1'},'server_info':{'port':'80'}}")) << true;
        QTest::newRow("login auth as text") << "login" << QByteArray(j("{'user_info':{'auth':'1'}}")) << false;
        QTest::newRow("login auth as float") << "login" << QByteArray(j("{'user_info':{'auth':1.0}}")) << false;
        QTest::newRow("login exp_date as number") << "login" << QByteArray(j("{'user_info':{'auth':1,'exp_date':1700000000}}")) << false;
        QTest::newRow("login port as number") << "login" << QByteArray(j("{'server_info':{'port':80}}")) << false;
        QTest::newRow("login as list") << "login" << QByteArray("[]") << false;
        QTest::newRow("login non-empty list as user_info") << "login" << QByteArray(j("{'user_info':[1]}")) << false;
        QTest::newRow("vod info backdrop as text") << "vodinfo" << QByteArray(j("{'info':{'backdrop_path':'x.jpg'}}")) << false;
        QTest::newRow("vod info backdrop list") << "vodinfo" << QByteArray(j("{'info':{'backdrop_path':['a','b']}}")) << true;
        QTest::newRow("vod info stream id as text") << "vodinfo" << QByteArray(j("{'movie_data':{'stream_id':'5'}}")) << false;
        QTest::newRow("vod info object as list") << "vodinfo" << QByteArray(j("{'info':{'plot':'x'},'movie_data':[{'a':1}]}")) << false;
        QTest::newRow("series episode id as number") << "seriesinfo" << QByteArray(j("{'episodes':{'1':[{'id':5}]}}")) << false;
        QTest::newRow("series episode without id") << "seriesinfo" << QByteArray(j("{'episodes':{'1':[{'title':'x'}]}}")) << false;
        QTest::newRow("series episode number as text") << "seriesinfo" << QByteArray(j("{'episodes':{'1':[{'id':'5','episode_num':'1'}]}}")) << false;
        QTest::newRow("series seasons as object") << "seriesinfo" << QByteArray(j("{'seasons':{}}")) << false;
        QTest::newRow("series complete") << "seriesinfo" << QByteArray(j("{'seasons':[{'season_number':1,'name':'S1'}],'info':{'name':'x'},'episodes':{'1':[{'id':'11','episode_num':1,'title':'A','container_extension':'mp4','info':{'plot':'p','duration':'00:42:00'}}]}}")) << true;
        QTest::newRow("epg title as number") << "epg" << QByteArray(j("{'epg_listings':[{'title':5}]}")) << false;
        QTest::newRow("epg without listings") << "epg" << QByteArray("{}") << true;
    }
    void strictRecords()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QString error;
        bool ok = false;
        if (kind == u"login") {
            auto r = XtreamDecoder::loginInfo(json);
            ok = bool(r), error = r.error;
        } else if (kind == u"vodinfo") {
            auto r = XtreamDecoder::vodInfo(json);
            ok = bool(r), error = r.error;
        } else if (kind == u"seriesinfo") {
            auto r = XtreamDecoder::seriesInfo(json);
            ok = bool(r), error = r.error;
        } else {
            auto r = XtreamDecoder::epg(json);
            ok = bool(r), error = r.error;
        }
        QCOMPARE(ok, decodes);
        QCOMPARE(error.isEmpty(), decodes);
    }

    // PHP writes an empty map as []: such answers must still show what they have.
    void phpEmptyArrayReadsAsAbsent()
    {
        auto vod = XtreamDecoder::vodInfo(j("{'info':[],'movie_data':{'stream_id':5,'name':'F'}}"));
        QVERIFY2(vod, qPrintable(vod.error));
        QVERIFY(!vod.value->info);
        QCOMPARE(vod.value->movie_data->stream_id, OptInt(5));

        auto series = XtreamDecoder::seriesInfo(j("{'seasons':[],'info':[],'episodes':[]}"));
        QVERIFY2(series, qPrintable(series.error));
        QVERIFY(!series.value->episodes);
        QCOMPARE(series.value->seasons->size(), 0);

        auto episodeInfo = XtreamDecoder::seriesInfo(j("{'episodes':{'1':[{'id':'9','info':[]}]}}"));
        QVERIFY2(episodeInfo, qPrintable(episodeInfo.error));
        QVERIFY(!episodeInfo.value->episodes->value("1").first().info);

        auto login = XtreamDecoder::loginInfo(j("{'user_info':[],'server_info':[]}"));
        QVERIFY2(login, qPrintable(login.error));
        QVERIFY(!login.value->user_info);
        QVERIFY(!login.value->server_info);
    }

    void failureNamesTheField()
    {
        auto r = XtreamDecoder::loginInfo(j("{'user_info':{'auth':'1'}}"));
        QVERIFY(r.error.contains(QStringLiteral("user_info.auth")));
    }

    void episodes()
    {
        SeriesInfoResponse::Episode e;
        e.id = QStringLiteral("7");
        QCOMPARE(e.displayTitle(), QStringLiteral("Episode"));
        e.episode_num = 5;
        QCOMPARE(e.displayTitle(), QStringLiteral("5. Episode"));
        e.episode_num = 12;
        e.title = QStringLiteral("Der Anfang");
        QCOMPARE(e.displayTitle(), QStringLiteral("12. Der Anfang"));

        SeriesInfoResponse::Episode same;
        same.id = QStringLiteral("7");
        QCOMPARE(e, same);
        QCOMPARE(qHash(e), qHash(same));
    }

    void epgListingIdentity()
    {
        EpgListing withId;
        withId.idRaw = QStringLiteral("42");
        QCOMPARE(withId.id(), QStringLiteral("42"));
        EpgListing withoutId;
        QVERIFY(withoutId.id() != withoutId.id());
    }

    void normalizedHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks, port, slashes") << " example.com:8080/// \n" << "http://example.com:8080";
        QTest::newRow("https keeps scheme") << "https://tv.example/" << "https://tv.example";
        QTest::newRow("upper-case scheme untouched") << "HTTP://tv.example" << "HTTP://tv.example";
        QTest::newRow("host starting with http") << "httpbin.example" << "httpbin.example";
        QTest::newRow("path kept") << "tv.example/panel/" << "http://tv.example/panel";
    }
    void normalizedHost()
    {
        QFETCH(QString, host);
        QFETCH(QString, expected);
        QCOMPARE((XtreamCreds{host, "u", "p"}.normalizedHost()), expected);
    }

    void youtubeURL_data()
    {
        QTest::addColumn<OptText>("trailer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << OptText() << QString();
        QTest::newRow("blank") << OptText("  \n") << QString();
        QTest::newRow("video id") << OptText(" dQw4w9WgXcQ ") << "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
        QTest::newRow("full address") << OptText("https://youtu.be/abc") << "https://youtu.be/abc";
        QTest::newRow("id with blank does not parse") << OptText("ab cd") << QString();
    }
    void youtubeURL()
    {
        QFETCH(OptText, trailer);
        QFETCH(QString, expected);
        const auto url = VodStream::youtubeURL(trailer);
        QCOMPARE(url ? url->toString() : QString(), expected);
    }

    void credsStoredForm()
    {
        const XtreamCreds c{QStringLiteral("http://a:8080"), QStringLiteral("ü"), QStringLiteral("p \"w\" ")};
        QCOMPARE(XtreamCreds::fromJson(c.toJson()), std::optional(c));
        QVERIFY(!XtreamCreds::fromJson(j("{'host':'h','username':'u'}")));
        QVERIFY(!XtreamCreds::fromJson(j("{'host':'h','username':'u','password':5}")));
        QVERIFY(!XtreamCreds::fromJson("kein json"));
    }

    void categoryOrder()
    {
        auto r = XtreamDecoder::categories(j("[{'category_id':'1','category_name':'b'},{'category_id':'2','category_name':'A'},{'category_id':'3','category_name':'a'},{'category_id':'4','category_name':'Ärzte'},{'category_id':'5','category_name':'Sport 10'},{'category_id':'6','category_name':'Sport 2'}]"));
        QVERIFY(r);
        XtreamClient::sortCategories(*r.value);
        QStringList ids;
        for (const Category &c : *r.value)
            ids << c.category_id;
        // Same letter in both cases compares equal and keeps the server's order; accents count;
        // digits compare as text.
        QCOMPARE(ids, (QStringList{"2", "3", "4", "1", "5", "6"}));
    }

    void localizedStandardComparesNumbersByValue()
    {
        QVERIFY(NameCompare::localizedStandardLess(QStringLiteral("Sport 2"), QStringLiteral("Sport 10")));
        QVERIFY(!NameCompare::categoryOrderLess(QStringLiteral("Sport 2"), QStringLiteral("Sport 10")));
        QVERIFY(!NameCompare::localizedStandardLess(QStringLiteral("arte"), QStringLiteral("ARTE")));
        QVERIFY(!NameCompare::localizedStandardLess(QStringLiteral("ARTE"), QStringLiteral("arte")));
    }
};

QTEST_GUILESS_MAIN(TestXtreamDecoder)
#include "tst_xtreamdecoder.moc"
