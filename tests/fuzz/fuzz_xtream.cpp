// The provider decoders: every input goes through each record kind, the
// lists and the detail records read field by field alike. A record that
// decodes must survive being written back as JSON and decoded again
// unchanged, and a failure must still produce the user's message. Inputs
// that are not UTF-8 or carry broken escapes are read, not refused, so the
// written form (always clean UTF-8) must read back to the same record.
#include "fuzzsupport.h"

#include "xtream/recordjson.h"
#include "xtream/xtreamclient.h"
#include "xtream/xtreamdecoder.h"
#include "xtream/xtreamerror.h"

#include <QJsonDocument>

namespace {

QByteArray serialised(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
QByteArray serialised(const QJsonArray &a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

template<typename T, typename Decode>
void roundTrip(const QByteArray &input, Decode decode)
{
    auto first = decode(input);
    if (!first) {
        FuzzSupport::check(!first.error.isEmpty(), "a failed decoding names its reason");
        const QString message = XtreamError::decodingFailure(first.error, input).errorDescription();
        FuzzSupport::check(!message.isEmpty(), "a failed decoding has a message");
        return;
    }
    const QByteArray written = serialised(RecordJson::toJson(*first.value));
    auto second = decode(written);
    FuzzSupport::check(bool(second), "a decoded record, written back, decodes again");
    FuzzSupport::check(serialised(RecordJson::toJson(*second.value)) == written,
                       "a decoded record, written back, decodes to the same record");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::init();
    const QByteArray input = FuzzSupport::bytes(data, size);

    roundTrip<QList<Category>>(input, [](const QByteArray &b) {
        auto r = XtreamDecoder::categories(b);
        if (r.value)
            XtreamClient::sortCategories(*r.value);
        return r;
    });
    roundTrip<QList<LiveStream>>(input, [](const QByteArray &b) { return XtreamDecoder::liveStreams(b); });
    roundTrip<QList<VodStream>>(input, [](const QByteArray &b) { return XtreamDecoder::vodStreams(b); });
    roundTrip<QList<SeriesStream>>(input, [](const QByteArray &b) { return XtreamDecoder::seriesStreams(b); });
    roundTrip<SeriesInfoResponse>(input, [](const QByteArray &b) { return XtreamDecoder::seriesInfo(b); });
    roundTrip<VodInfoResponse>(input, [](const QByteArray &b) { return XtreamDecoder::vodInfo(b); });
    roundTrip<EpgResponse>(input, [](const QByteArray &b) { return XtreamDecoder::epg(b); });
    roundTrip<LoginInfo>(input, [](const QByteArray &b) { return XtreamDecoder::loginInfo(b); });

    const auto creds = XtreamDecoder::creds(input);
    if (!creds)
        FuzzSupport::check(!creds.error.isEmpty(), "failed credentials name their reason");
    return 0;
}
