#pragma once

#include "xtream/category.h"
#include "xtream/epgresponse.h"
#include "xtream/livestream.h"
#include "xtream/logininfo.h"
#include "xtream/seriesinforesponse.h"
#include "xtream/seriesstream.h"
#include "xtream/vodinforesponse.h"
#include "xtream/vodstream.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

/// Decoded provider records written back as JSON, with the provider's own
/// field names; an absent field is left out. Numbers the records keep as
/// integers are written as JSON numbers, texts as strings.
class RecordJson
{
public:
    static QJsonObject toJson(const Category &c);
    static QJsonObject toJson(const LiveStream &s);
    static QJsonObject toJson(const VodStream &s);
    static QJsonObject toJson(const SeriesStream &s);
    static QJsonObject toJson(const LoginInfo &info);
    static QJsonObject toJson(const EpgResponse &epg);
    static QJsonObject toJson(const VodInfoResponse &info);
    static QJsonObject toJson(const SeriesInfoResponse &info);

    template<typename T>
    static QJsonArray toJson(const QList<T> &records)
    {
        QJsonArray out;
        for (const T &r : records)
            out.append(toJson(r));
        return out;
    }
};
