// The M3U reader, plain and gzip, fed in pieces of lengths derived from the input.
// However the playlist arrives (cut up, compressed in one member or two), it must
// give the same entries and the same count of skipped ones; every kept entry has
// a title and an address, and a playlist from the network never names a local file.
// Read in pieces at once, as a large local file is, it gives the same again.
#include "chunkeddevice.h"
#include "fuzzsupport.h"

#include "m3u/m3uparser.h"

#include <QBuffer>

#include <zlib.h>

namespace {

QByteArray gzip(const QByteArray &plain, qsizetype cut)
{
    const auto member = [](const char *data, qsizetype size) {
        z_stream z{};
        if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            FuzzSupport::check(false, "deflateInit2");
        QByteArray out(qsizetype(deflateBound(&z, uLong(size))), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z.avail_in = uInt(size);
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        FuzzSupport::check(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate");
        out.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        return out;
    };
    if (cut <= 0 || cut >= plain.size())
        return member(plain.constData(), plain.size());
    return member(plain.constData(), cut) + member(plain.constData() + cut, plain.size() - cut);
}

const QUrl kBase(QStringLiteral("http://tv.example/lists/get.m3u"));

M3uParser::Result parse(const QByteArray &bytes, uint64_t seed)
{
    ChunkedDevice device(bytes, seed);
    std::atomic<qint64> read{0};
    M3uParser::Result r = M3uParser::parse(device, kBase, &read);
    FuzzSupport::check(r.playlist != nullptr, "a parse always yields a playlist");
    FuzzSupport::check(read.load() <= bytes.size(), "progress stays within the input");
    return r;
}

QStringList entries(const M3uPlaylist &p)
{
    QStringList out;
    for (qsizetype i = 0; i < p.size(); ++i) {
        QStringList fields;
        for (int t = 0; t < M3uPlaylist::TextCount; ++t)
            fields.append(p.text(i, M3uPlaylist::Text(t)));
        const M3uPlaylist::Entry &e = p.entry(i);
        FuzzSupport::check(e.group < quint32(p.groups().size()), "group number within the groups");
        fields << p.group(i) << QString::number(e.chno) << QString::number(e.catchupDays)
               << QString::number(e.shiftMinutes);
        out.append(fields.join(QChar(0)));
    }
    return out;
}

void checkSame(const M3uParser::Result &a, const M3uParser::Result &b, const char *what)
{
    FuzzSupport::check(a.skipped == b.skipped, what);
    FuzzSupport::check(entries(*a.playlist) == entries(*b.playlist), what);
    FuzzSupport::check(a.playlist->groups() == b.playlist->groups(), what);
    FuzzSupport::check(a.playlist->guideUrls() == b.playlist->guideUrls(), what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::init();
    const QByteArray input = FuzzSupport::bytes(data, size);
    const uint64_t seed = FuzzSupport::hash(data, size);

    const M3uParser::Result first = parse(input, seed);
    const M3uPlaylist &p = *first.playlist;
    for (qsizetype i = 0; i < p.size(); ++i) {
        FuzzSupport::check(!p.utf8(i, M3uPlaylist::Url).empty(), "every entry has an address");
        FuzzSupport::check(!p.utf8(i, M3uPlaylist::Title).empty(), "every entry has a title");
        FuzzSupport::check(!p.url(i).startsWith(QLatin1String("file:"), Qt::CaseInsensitive),
                           "a playlist from the network names no local file");
    }
    if (first.gzip)
        return 0;
    FuzzSupport::check(p.size() + first.skipped <= input.count('\n') + 1, "no more entries than lines");
    FuzzSupport::check(first.complete, "plain text is always read to its end");

    checkSame(first, parse(input, seed * 31 + 7), "cutting the input differently changes the playlist");
    const M3uParser::Result pieces = M3uParser::parseInParts(input, kBase, 2 + int(seed % 5));
    FuzzSupport::check(pieces.complete, "plain text in pieces is read to its end");
    checkSame(first, pieces, "reading in pieces changes the playlist");

    if (input.size() < 2)
        return 0;
    const qsizetype cut = qsizetype(seed % uint64_t(input.size() + 1));
    const M3uParser::Result zipped = parse(gzip(input, (seed >> 32) % 2 ? cut : 0), seed >> 1);
    FuzzSupport::check(zipped.gzip && zipped.complete, "gzip is recognised and read whole");
    checkSame(first, zipped, "gzip changes the playlist");
    return 0;
}
