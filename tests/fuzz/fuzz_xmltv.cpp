// The XMLTV reader, plain and gzip, fed in pieces of lengths derived from the
// input. The same document must give the same guide whether it arrives plain
// or compressed (in one gzip member or two) and however it is cut up.
#include "chunkeddevice.h"
#include "fuzzsupport.h"
#include "guidecompare.h"

#include "guide/xmltvparser.h"

#include <zlib.h>

namespace {

// gzip of `plain`, split into two members at `cut` (0: one member).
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

XmltvParser::Result parse(const QByteArray &bytes, uint64_t seed)
{
    ChunkedDevice device(bytes, seed);
    std::atomic<qint64> read{0};
    XmltvParser::Result r = XmltvParser::parse(device, &read);
    FuzzSupport::check(r.data != nullptr, "a parse always yields a guide");
    FuzzSupport::check(read.load() <= bytes.size(), "progress stays within the input");
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::init();
    const QByteArray input = FuzzSupport::bytes(data, size);
    const uint64_t seed = FuzzSupport::hash(data, size);

    const XmltvParser::Result first = parse(input, seed);
    for (const EpgData::Entry &e : first.data->entries())
        (void)first.data->programme(e);
    if (first.gzip)
        return 0; // the input was compressed already: read as such above

    const XmltvParser::Result again = parse(input, seed * 31 + 7);
    FuzzSupport::check(again.complete == first.complete, "cutting the input differently changes whether it is complete");
    checkSameGuide(*first.data, *again.data, true, "cutting the input differently changes the guide");

    if (input.size() < 2)
        return 0; // too short to tell gzip from plain
    const qsizetype cut = qsizetype(seed % uint64_t(input.size() + 1));
    const XmltvParser::Result zipped = parse(gzip(input, (seed >> 32) % 2 ? cut : 0), seed >> 1);
    FuzzSupport::check(zipped.gzip, "gzip is recognised");
    FuzzSupport::check(zipped.complete == first.complete, "gzip changes whether the guide is complete");
    checkSameGuide(*first.data, *zipped.data, true, "gzip changes the guide");
    return 0;
}
