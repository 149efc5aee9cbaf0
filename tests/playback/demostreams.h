#pragma once

#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"

#include <QUrl>

/// The demo provider on loopback and the stream addresses the playback tests use.
class DemoStreams
{
public:
    bool start() { return m_provider.listen(0); }

    QUrl film() const { return movie(m_provider.catalogue().filmId(1)); }
    /// The film with two audio tracks and a subtitle track.
    QUrl multiTrack() const { return movie(m_provider.catalogue().multiTrackFilmId()); }
    QUrl live() const { return at(QStringLiteral("/live/demo/demo/%1.m3u8").arg(m_provider.catalogue().channel(0).streamId)); }
    /// A channel as one endless MPEG-TS body.
    QUrl liveTs(int channel) const
    {
        return at(QStringLiteral("/live/demo/demo/%1.ts").arg(m_provider.catalogue().channel(channel).streamId));
    }
    /// Episode 1 (dark still end), 2 (scrolling names) or 3 (mid fade, dark still end)
    /// of the first series' first season; each is 100 s long, the end starts at 75 s.
    QUrl episode(int number) const
    {
        return at(QStringLiteral("/series/demo/demo/%1.mp4").arg(m_provider.catalogue().episodeId(0, 1, number)));
    }
    /// An address the provider answers with 404.
    QUrl missing() const { return at(QStringLiteral("/movie/demo/demo/999999999.mp4")); }

    DemoProvider &provider() { return m_provider; }

private:
    QUrl movie(qint64 id) const { return at(QStringLiteral("/movie/demo/demo/%1.mp4").arg(id)); }
    QUrl at(const QString &path) const { return QUrl(m_provider.baseUrl().toString() + path); }

    DemoProvider m_provider;
};
