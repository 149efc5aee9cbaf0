#include "xtream/namecompare.h"
#include "xtream/recordjson.h"
#include "xtream/xtreamclient.h"
#include "xtream/xtreamdecoder.h"

#include <QJsonDocument>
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

template<typename T>
QByteArray readingOf(const XtreamDecoder::Result<T> &r)
{
    if (!r)
        return "fehlgeschlagen: " + r.error.toUtf8();
    return QJsonDocument(RecordJson::toJson(*r.value)).toJson(QJsonDocument::Compact);
}

template<typename T>
std::pair<bool, QString> resultOf(const XtreamDecoder::Result<T> &r)
{
    return {bool(r), r.error};
}

} // namespace

/// Provider answers as the app reads them: lists that never fail on one odd field, details read
/// field by field as real panels write them, and texts that are not clean UTF-8.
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

    // Detail answers as real panels send them: each row is an answer and how the app reads it,
    // written back with the provider's field names (keys sorted, absent fields left out).
    void loginVariants_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("reading");
        QTest::newRow("ports as numbers") << j("{'server_info':{'url':'tv.example','port':8080,'https_port':443}}")
                                          << j("{'server_info':{'https_port':'443','port':'8080','url':'tv.example'}}");
        QTest::newRow("account numbers as numbers")
            << j("{'user_info':{'auth':1,'status':'Active','exp_date':1790000000,'max_connections':2,'active_cons':0}}")
            << j("{'user_info':{'active_cons':'0','auth':1,'exp_date':'1790000000','max_connections':'2','status':'Active'}}");
        QTest::newRow("auth as text") << j("{'user_info':{'auth':'1'}}") << j("{'user_info':{'auth':1}}");
        QTest::newRow("auth as float") << j("{'user_info':{'auth':1.0}}") << j("{'user_info':{'auth':1}}");
        QTest::newRow("auth as true") << j("{'user_info':{'auth':true}}") << j("{'user_info':{'auth':1}}");
        QTest::newRow("auth as false") << j("{'user_info':{'auth':false}}") << j("{'user_info':{'auth':0}}");
        QTest::newRow("auth as padded text with zero fraction") << j("{'user_info':{'auth':' 1.00 '}}") << j("{'user_info':{'auth':1}}");
        QTest::newRow("auth with a real fraction is absent") << j("{'user_info':{'auth':'1.5'}}") << j("{'user_info':{}}");
        QTest::newRow("auth as words is absent") << j("{'user_info':{'auth':'ja'}}") << j("{'user_info':{}}");
        QTest::newRow("fraction as its shortest text") << j("{'user_info':{'exp_date':1.5e9,'max_connections':2.25}}")
                                                       << j("{'user_info':{'exp_date':'1500000000','max_connections':'2.25'}}");
        QTest::newRow("null, boolean and list texts are absent")
            << j("{'user_info':{'exp_date':null,'status':true,'username':['u']}}") << j("{'user_info':{}}");
        QTest::newRow("empty text stays") << j("{'user_info':{'exp_date':''}}") << j("{'user_info':{'exp_date':''}}");
        QTest::newRow("output formats keep their texts")
            << j("{'user_info':{'allowed_output_formats':['m3u8',1,'ts',null]}}")
            << j("{'user_info':{'allowed_output_formats':['m3u8','ts']}}");
        QTest::newRow("one output format as text") << j("{'user_info':{'allowed_output_formats':'ts'}}")
                                                   << j("{'user_info':{'allowed_output_formats':['ts']}}");
        QTest::newRow("objects as lists or texts are absent") << j("{'user_info':[1],'server_info':'x'}") << j("{}");
    }
    void loginVariants()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, reading);
        QCOMPARE(readingOf(XtreamDecoder::loginInfo(answer)), reading);
    }

    void filmDetailVariants_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("reading");
        QTest::newRow("empty backdrop keeps plot, genre and trailer")
            << j("{'info':{'plot':'P','genre':'Drama','trailer':'abc','backdrop_path':''}}")
            << j("{'info':{'genre':'Drama','plot':'P','trailer':'abc'}}");
        QTest::newRow("one backdrop as text") << j("{'info':{'backdrop_path':'b.jpg'}}") << j("{'info':{'backdrop_path':['b.jpg']}}");
        QTest::newRow("backdrop list keeps its texts") << j("{'info':{'backdrop_path':['a.jpg',null,5,'b.jpg']}}")
                                                       << j("{'info':{'backdrop_path':['a.jpg','b.jpg']}}");
        QTest::newRow("numeric rating") << j("{'info':{'rating':7.5,'duration':5400}}") << j("{'info':{'duration':'5400','rating':'7.5'}}");
        QTest::newRow("whole rating") << j("{'info':{'rating':8.0}}") << j("{'info':{'rating':'8'}}");
        QTest::newRow("stream id as text") << j("{'movie_data':{'stream_id':'5','name':'F'}}") << j("{'movie_data':{'name':'F','stream_id':5}}");
        QTest::newRow("stream id with a fraction of zeros") << j("{'movie_data':{'stream_id':'5.0 '}}") << j("{'movie_data':{'stream_id':5}}");
        QTest::newRow("stream id as words is absent") << j("{'movie_data':{'stream_id':'fünf'}}") << j("{'movie_data':{}}");
        QTest::newRow("stream id beyond 64 bits is absent") << j("{'movie_data':{'stream_id':99999999999999999999}}") << j("{'movie_data':{}}");
        QTest::newRow("movie data as list keeps the info")
            << j("{'info':{'plot':'x'},'movie_data':[{'a':1}]}") << j("{'info':{'plot':'x'}}");
        QTest::newRow("texts of other kinds are absent") << j("{'info':{'plot':{},'genre':['Drama'],'releasedate':false}}") << j("{'info':{}}");
    }
    void filmDetailVariants()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, reading);
        QCOMPARE(readingOf(XtreamDecoder::vodInfo(answer)), reading);
    }

    void seriesDetailVariants_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("reading");
        QTest::newRow("episode number as text") << j("{'episodes':{'1':[{'id':'5','episode_num':'1'}]}}")
                                                << j("{'episodes':{'1':[{'episode_num':1,'id':'5'}]}}");
        QTest::newRow("episode id as number") << j("{'episodes':{'1':[{'id':5}]}}") << j("{'episodes':{'1':[{'id':'5'}]}}");
        QTest::newRow("season as null is left out") << j("{'episodes':{'1':null,'2':[{'id':'20'}]}}")
                                                    << j("{'episodes':{'2':[{'id':'20'}]}}");
        QTest::newRow("episodes as list, season 0 the specials")
            << j("{'episodes':[[{'id':'100','title':'Special'}],[{'id':'101','episode_num':1}],null]}")
            << j("{'episodes':{'0':[{'id':'100','title':'Special'}],'1':[{'episode_num':1,'id':'101'}]}}");
        QTest::newRow("season number as text") << j("{'seasons':[{'season_number':'2','name':'Staffel 2'}]}")
                                               << j("{'seasons':[{'name':'Staffel 2','season_number':2}]}");
        QTest::newRow("episodes without a usable id are left out")
            << j("{'episodes':{'1':[{'title':'x'},{'id':''},{'id':true},7,{'id':'1'}]}}") << j("{'episodes':{'1':[{'id':'1'}]}}");
        QTest::newRow("seasons that are not objects are left out")
            << j("{'seasons':[{'season_number':1},5,null,[]]}") << j("{'seasons':[{'season_number':1}]}");
        QTest::newRow("episode info as list is absent") << j("{'episodes':{'1':[{'id':'9','info':[],'title':3}]}}")
                                                        << j("{'episodes':{'1':[{'id':'9','title':'3'}]}}");
        QTest::newRow("episodes and seasons of other kinds are absent") << j("{'episodes':'x','seasons':{}}") << j("{}");
    }
    void seriesDetailVariants()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, reading);
        QCOMPARE(readingOf(XtreamDecoder::seriesInfo(answer)), reading);
    }

    void shortGuideVariants_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("reading");
        QTest::newRow("timestamps and id as numbers")
            << j("{'epg_listings':[{'id':12,'title':'VA==','start_timestamp':1700000000,'stop_timestamp':1700003600}]}")
            << j("{'epg_listings':[{'id':'12','start_timestamp':'1700000000','stop_timestamp':'1700003600','title':'VA=='}]}");
        QTest::newRow("entries that are not objects are left out")
            << j("{'epg_listings':[5,{'title':'VA=='},null]}") << j("{'epg_listings':[{'title':'VA=='}]}");
        QTest::newRow("listings as object are absent") << j("{'epg_listings':{'0':{}}}") << j("{}");
    }
    void shortGuideVariants()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, reading);
        QCOMPARE(readingOf(XtreamDecoder::epg(answer)), reading);
    }

    // The one way left for a detail answer to fail: it is not a JSON object at all.
    void detailFailures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("list") << QByteArray("[]");
        QTest::newRow("number") << QByteArray("5");
        QTest::newRow("html page") << QByteArray("<html><body>Wartung</body></html>");
        QTest::newRow("empty body") << QByteArray();
        QTest::newRow("cut off") << QByteArray("{\"user_info\":{\"auth\":");
    }
    void detailFailures()
    {
        QFETCH(QByteArray, answer);
        for (const auto &r : {resultOf(XtreamDecoder::loginInfo(answer)), resultOf(XtreamDecoder::vodInfo(answer)),
                              resultOf(XtreamDecoder::seriesInfo(answer)), resultOf(XtreamDecoder::epg(answer))}) {
            QVERIFY(!r.first);
            QVERIFY(!r.second.isEmpty());
        }
    }

    // A panel that stores Latin-1, or cuts an emoji in half, costs one character, not the list.
    void badlyEncodedTexts_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Latin-1 bytes") << QByteArray("Sch\xf6ne Gr\xfc\xdf" "e") << QStringLiteral("Schöne Grüße");
        QTest::newRow("Windows-1252 bytes") << QByteArray("\x80 5 \x93x\x94") << QStringLiteral("€ 5 “x”");
        QTest::newRow("Latin-1 beside UTF-8") << QByteArray("\xc3\xa4 \xe4") << QStringLiteral("ä ä");
        QTest::newRow("cut UTF-8 sequence") << QByteArray("a\xe2\x82 b") << QStringLiteral("aâ‚ b");
        QTest::newRow("lone high surrogate") << QByteArray("TV \\ud83d Sport") << QStringLiteral("TV \uFFFD Sport");
        QTest::newRow("lone low surrogate") << QByteArray("\\ude00") << QStringLiteral("\uFFFD");
        QTest::newRow("lone surrogate beside other escapes") << QByteArray("\\u00c4\\ud83d\\/\\\"") << QStringLiteral("Ä\uFFFD/\"");
        QTest::newRow("whole pair") << QByteArray("\\ud83d\\ude00") << QString::fromUtf8("\xf0\x9f\x98\x80");
    }
    void badlyEncodedTexts()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        auto live = XtreamDecoder::liveStreams("[{\"stream_id\":1,\"name\":\"ok\"},{\"stream_id\":2,\"name\":\"" + name + "\"}]");
        QVERIFY2(live, qPrintable(live.error));
        QCOMPARE(live.value->size(), 2);
        QCOMPARE(live.value->at(0).name, QStringLiteral("ok"));
        QCOMPARE(live.value->at(1).name, expected);
        QCOMPARE(live.value->at(1).stream_id, 2);

        auto login = XtreamDecoder::loginInfo("{\"user_info\":{\"username\":\"" + name + "\",\"auth\":1}}");
        QVERIFY2(login, qPrintable(login.error));
        QCOMPARE(login.value->user_info->username, OptText(expected));
    }

    // PHP writes an empty map as []: such answers must still show what they have, and a series
    // without episodes has no seasons.
    void phpEmptyArrayReadsAsEmpty()
    {
        auto vod = XtreamDecoder::vodInfo(j("{'info':[],'movie_data':{'stream_id':5,'name':'F'}}"));
        QVERIFY2(vod, qPrintable(vod.error));
        QVERIFY(!vod.value->info);
        QCOMPARE(vod.value->movie_data->stream_id, OptInt(5));

        auto series = XtreamDecoder::seriesInfo(j("{'seasons':[],'info':[],'episodes':[]}"));
        QVERIFY2(series, qPrintable(series.error));
        QCOMPARE(series.value->episodes->size(), 0);
        QCOMPARE(series.value->seasons->size(), 0);

        auto episodeInfo = XtreamDecoder::seriesInfo(j("{'episodes':{'1':[{'id':'9','info':[]}]}}"));
        QVERIFY2(episodeInfo, qPrintable(episodeInfo.error));
        QVERIFY(!episodeInfo.value->episodes->value("1").first().info);

        auto login = XtreamDecoder::loginInfo(j("{'user_info':[],'server_info':[]}"));
        QVERIFY2(login, qPrintable(login.error));
        QVERIFY(!login.value->user_info);
        QVERIFY(!login.value->server_info);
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

        // An M3U line with added guides goes and comes back whole; an Xtream line
        // without them keeps the three members only.
        XtreamCreds m3u{QString(), QString(), QString()};
        m3u.playlist = QStringLiteral("http://tv.example/get.php?username=a&password=b");
        m3u.guides = {QStringLiteral("http://epg.example/1.xml.gz"), QStringLiteral("/home/u/epg.xml")};
        QVERIFY(m3u.isPlaylist());
        QCOMPARE(XtreamCreds::fromJson(m3u.toJson()), std::optional(m3u));
        QVERIFY(!c.toJson().contains("playlist"));
        QVERIFY(!c.toJson().contains("guides"));
        QVERIFY(!XtreamCreds::fromJson(j("{'host':'','username':'','password':'','playlist':1}")));
        QVERIFY(!XtreamCreds::fromJson(j("{'host':'h','username':'u','password':'p','guides':'x'}")));
        QVERIFY(!XtreamCreds::fromJson(j("{'host':'h','username':'u','password':'p','guides':['x',2]}")));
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
