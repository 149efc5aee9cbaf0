#pragma once

#include <QByteArray>

#include <optional>

#include "demo-provider/democatalogue.h"
#include "demo-provider/demoschedule.h"

/// Produces the demo XMLTV guide piece by piece, so even a guide of hundreds of
/// megabytes is never held in memory. Refers to its catalogue, which must outlive it.
class XmltvGenerator
{
public:
    explicit XmltvGenerator(const DemoCatalogue &catalogue);

    /// The next piece of the document, at least `chunkSize` bytes unless it is the last.
    QByteArray next(int chunkSize = 64 * 1024);
    bool atEnd() const { return m_phase == Phase::Done; }

private:
    enum class Phase { Header, Channels, Programmes, Done };
    void appendChannel(QByteArray &out, const DemoCatalogue::Channel &c) const;
    void appendProgramme(QByteArray &out, const DemoCatalogue::Channel &c, const DemoProgramme &p) const;
    void appendTime(QByteArray &out, qint64 utcSecs, int format) const;
    bool startChannel();

    const DemoCatalogue &m_catalogue;
    Phase m_phase = Phase::Header;
    int m_channel = 0;
    std::optional<DemoCatalogue::Channel> m_current;
    std::optional<DemoSchedule> m_schedule;
};
