#include "panel/metadataroutes.h"

#include "panel/referencepanel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <memory>
#include <optional>

namespace {

constexpr int kFirstTmdbId = 10000;
constexpr int kFirstImdbNumber = 2000000;

const char *const kOverviews[] = {
    "Eine Ermittlerin folgt einer Spur, die sie bis in die eigene Vergangenheit führt.",
    "Zwei Brüder erben ein verfallenes Hotel an der Ostsee und einen Streit, der älter ist als sie.",
    "Eine Raumfähre verliert den Kontakt zur Erde, und die Besatzung muss sich entscheiden.",
    "Ein Koch aus Neapel eröffnet in Hamburg ein Restaurant, das niemand haben wollte.",
    "Ein Junge findet im Wald ein Funkgerät, aus dem jede Nacht dieselbe Stimme spricht.",
    "Nach dem großen Stromausfall versucht eine Kleinstadt, ohne Netz zu überleben.",
};
const char *const kGenres[] = {"Action", "Komödie", "Drama", "Thriller", "Krimi", "Science-Fiction",
                               "Abenteuer", "Familie", "Dokumentarfilm", "Horror", "Romantik", "Western"};
const char *const kTaglines[] = {"Manche Wege führen nur in eine Richtung.", "Niemand kommt zurück, wie er ging.",
                                 "Die Wahrheit hat zwei Seiten.", "Es beginnt mit einem Anruf."};

/// One fixture entry: a record to send, an error status, or a slow answer.
struct Fixture
{
    QJsonObject record;
    int status = 200;
    bool slow = false;
};

QHash<QString, Fixture> loadFixtures(const QString &resource)
{
    QFile file(resource);
    QHash<QString, Fixture> out;
    if (!file.open(QIODevice::ReadOnly))
        qFatal("panel fixtures missing: %s", qPrintable(resource));
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        out.insert(it.key(), Fixture{entry.value(u"record").toObject(), entry.value(u"status").toInt(200),
                                     entry.value(u"slow").toBool()});
    }
    return out;
}

/// The generated record of film index `i` (TMDB id 10000 + i).
QJsonObject generatedMovie(int i)
{
    QJsonObject o;
    o[u"overview"] = QString::fromUtf8(kOverviews[i % std::size(kOverviews)]);
    o[u"runtime"] = 70 + (i * 37) % 95;
    o[u"tagline"] = QString::fromUtf8(kTaglines[i % std::size(kTaglines)]);
    o[u"poster_path"] = QStringLiteral("/p/%1.jpg").arg(kFirstTmdbId + i);
    o[u"backdrop_path"] = QStringLiteral("/b/%1.jpg").arg(kFirstTmdbId + i);
    QJsonArray genres;
    genres.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(kGenres[i % std::size(kGenres)])}});
    if (i % 3)
        genres.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(kGenres[(i * 7 + 3) % std::size(kGenres)])}});
    o[u"genres"] = genres;
    o[u"vote_average"] = (40 + (i * 13) % 50) / 10.0;
    o[u"vote_count"] = 10 + (i * 7919) % 40000;
    o[u"imdb_id"] = referenceImdbId(kFirstTmdbId + i);
    return o;
}

QJsonObject generatedRatings(int i)
{
    QJsonObject o;
    const int imdb = 45 + (i * 17) % 45;
    o[u"imdb"] = QStringLiteral("%1.%2").arg(imdb / 10).arg(imdb % 10);
    o[u"imdb_stimmen"] = QLocale(QLocale::German).toString(100 + (i * 7919) % 900000);
    if (i % 4 != 3)
        o[u"rotten_tomatoes"] = QStringLiteral("%1%").arg(20 + (i * 29) % 80);
    if (i % 5 != 4)
        o[u"metacritic"] = QStringLiteral("%1/100").arg(30 + (i * 31) % 65);
    return o;
}

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

/// Answers one lookup: fixture first, then the generator for known films, else 404.
void answer(const Fixture *fixture, const std::optional<QJsonObject> &generated, int slowMs, const PanelReply &reply)
{
    if (fixture) {
        if (fixture->status != 200)
            reply.error(fixture->status, QStringLiteral("Quelle nicht erreichbar"));
        else if (fixture->slow)
            reply.sendLater(slowMs, 200, PanelReply::jsonType(), compact(fixture->record));
        else
            reply.json(200, compact(fixture->record));
        return;
    }
    if (generated)
        reply.json(200, compact(*generated));
    else
        reply.error(404, QStringLiteral("Film unbekannt"));
}

/// The film index behind a number id, if the panel knows that film.
std::optional<int> filmIndex(const QString &digits, int first, int films)
{
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok || digits.isEmpty() || !digits.front().isDigit() || n < first || n - first >= films)
        return std::nullopt;
    return n - first;
}

} // namespace

QString referenceImdbId(int tmdbId)
{
    return QStringLiteral("tt%1").arg(kFirstImdbNumber + (tmdbId - kFirstTmdbId), 7, 10, QLatin1Char('0'));
}

void registerMetadataRoutes(ReferencePanel &panel, PanelRouter &router)
{
    auto movies = std::make_shared<const QHash<QString, Fixture>>(loadFixtures(QStringLiteral(":/panel/fixtures/tmdb.json")));
    auto ratings = std::make_shared<const QHash<QString, Fixture>>(loadFixtures(QStringLiteral(":/panel/fixtures/ratings.json")));
    const ReferencePanelOptions options = panel.options();

    router.add(QStringLiteral("tmdb"), "GET", QStringLiteral("/api/v1/tmdb/movie/{}"),
               [movies, options](const PanelRequest &request, const PanelReply &reply) {
                   const QString id = request.captures.value(0);
                   const auto index = filmIndex(id, kFirstTmdbId, options.films);
                   const auto fixture = movies->constFind(id);
                   answer(fixture != movies->cend() ? &*fixture : nullptr,
                          index ? std::optional(generatedMovie(*index)) : std::nullopt, options.slowMs, reply);
               });
    router.add(QStringLiteral("ratings"), "GET", QStringLiteral("/api/v1/ratings/{}"),
               [ratings, options](const PanelRequest &request, const PanelReply &reply) {
                   const QString id = request.captures.value(0);
                   const auto index = id.startsWith(u"tt") ? filmIndex(id.mid(2), kFirstImdbNumber, options.films)
                                                           : std::nullopt;
                   const auto fixture = ratings->constFind(id);
                   answer(fixture != ratings->cend() ? &*fixture : nullptr,
                          index ? std::optional(generatedRatings(*index)) : std::nullopt, options.slowMs, reply);
               });
}
