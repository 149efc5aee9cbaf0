#include "decodecommand.h"

#include "xtream/recordjson.h"
#include "xtream/xtreamclient.h"
#include "xtream/xtreamdecoder.h"
#include "xtream/xtreamerror.h"

#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <functional>

namespace {

struct Printed
{
    std::optional<QJsonDocument> document;
    QString error;
};

template<typename T>
Printed print(const XtreamDecoder::Result<T> &r)
{
    if (!r.value)
        return {std::nullopt, r.error};
    const auto json = RecordJson::toJson(*r.value);
    return {QJsonDocument(json), {}};
}

using Decode = std::function<Printed(QByteArray)>;

Decode decoderFor(const QString &kind)
{
    if (kind == u"live")
        return [](QByteArray b) { return print(XtreamDecoder::liveStreams(std::move(b))); };
    if (kind == u"vod")
        return [](QByteArray b) { return print(XtreamDecoder::vodStreams(std::move(b))); };
    if (kind == u"series")
        return [](QByteArray b) { return print(XtreamDecoder::seriesStreams(std::move(b))); };
    if (kind == u"categories") {
        return [](QByteArray b) {
            auto r = XtreamDecoder::categories(std::move(b));
            if (r.value)
                XtreamClient::sortCategories(*r.value);
            return print(r);
        };
    }
    if (kind == u"vodinfo")
        return [](QByteArray b) { return print(XtreamDecoder::vodInfo(std::move(b))); };
    if (kind == u"seriesinfo")
        return [](QByteArray b) { return print(XtreamDecoder::seriesInfo(std::move(b))); };
    if (kind == u"login")
        return [](QByteArray b) { return print(XtreamDecoder::loginInfo(std::move(b))); };
    if (kind == u"shortepg")
        return [](QByteArray b) { return print(XtreamDecoder::epg(std::move(b))); };
    return {};
}

} // namespace

QStringList decodeKinds()
{
    return {QStringLiteral("live"), QStringLiteral("vod"), QStringLiteral("series"), QStringLiteral("categories"),
            QStringLiteral("vodinfo"), QStringLiteral("seriesinfo"), QStringLiteral("login"), QStringLiteral("shortepg")};
}

int runDecode(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const Decode decode = args.size() == 2 ? decoderFor(args.at(0)) : Decode();
    if (!decode) {
        err << QStringLiteral("Aufruf: orvanta-player --decode <%1> DATEI").arg(decodeKinds().join(u'|')) << Qt::endl;
        return 2;
    }
    QFile file(args.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        err << QStringLiteral("Die Datei kann nicht gelesen werden: %1").arg(args.at(1)) << Qt::endl;
        return 2;
    }
    const QByteArray body = file.readAll();
    const Printed printed = decode(body);
    if (!printed.document) {
        err << XtreamError::decodingFailure(printed.error, body).errorDescription() << Qt::endl;
        return 1;
    }
    out << QString::fromUtf8(printed.document->toJson(QJsonDocument::Indented));
    out.flush();
    return 0;
}
