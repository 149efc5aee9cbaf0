#pragma once

#include "xtream/category.h"
#include "xtream/epgresponse.h"
#include "xtream/livestream.h"
#include "xtream/logininfo.h"
#include "xtream/seriesinforesponse.h"
#include "xtream/seriesstream.h"
#include "xtream/vodinforesponse.h"
#include "xtream/vodstream.h"
#include "xtream/xtreamcreds.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/// Turns provider answers into records; one odd value never costs the rest of an answer.
/// Bytes that are not UTF-8 read as Windows-1252 and a broken surrogate escape as U+FFFD.
/// Safe to call from any thread; never throws.
class XtreamDecoder
{
public:
    /// A decoded value, or a readable description of what failed and where.
    template<typename T>
    struct Result
    {
        std::optional<T> value;
        QString error;
        explicit operator bool() const { return value.has_value(); }
    };

    // List answers. Every object decodes (odd fields read as absent or default);
    // only an element that is not an object, or a document that is not a list, fails.
    static Result<QList<Category>> categories(QByteArray json);
    static Result<QList<LiveStream>> liveStreams(QByteArray json);
    static Result<QList<VodStream>> vodStreams(QByteArray json);
    static Result<QList<SeriesStream>> seriesStreams(QByteArray json);

    // Detail answers, read field by field: a value of an unexpected kind reads as absent, an
    // episode without an id and a season that is not a list are left out. Only an answer that is
    // not JSON, or whose top level is not an object, fails.
    static Result<SeriesInfoResponse> seriesInfo(QByteArray json);
    static Result<VodInfoResponse> vodInfo(QByteArray json);
    static Result<EpgResponse> epg(QByteArray json);
    static Result<LoginInfo> loginInfo(QByteArray json);

    /// A stored line: an object whose three members must all be strings.
    static Result<XtreamCreds> creds(QByteArray json);
};
