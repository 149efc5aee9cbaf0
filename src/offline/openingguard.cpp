#include "openingguard.h"

extern "C" {
#include <libavformat/avformat.h>
}

void OpeningGuard::install(AVFormatContext *ctx)
{
    m_inner = ctx->io_open;
    ctx->opaque = this;
    ctx->io_open = &OpeningGuard::open;
}

int OpeningGuard::open(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options)
{
    auto *guard = static_cast<OpeningGuard *>(s->opaque);
    if (guard->m_armed && ++guard->m_opens > kMaxOpensWhileOpening)
        return AVERROR_INVALIDDATA;
    return guard->m_inner(s, pb, url, flags, options);
}
