#include "demo-provider/xmltvgenerator.h"

namespace {

// Text and attribute values; `asReferences` writes non-ASCII as numeric character
// references, which some guide exporters do and parsers must resolve.
void appendEscaped(QByteArray &out, const QString &text, bool asReferences = false)
{
    if (!asReferences) {
        const QByteArray utf8 = text.toUtf8();
        for (const char c : utf8) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
            }
        }
        return;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '&') out += "&amp;";
        else if (u == '<') out += "&lt;";
        else if (u == '>') out += "&gt;";
        else if (u == '"') out += "&quot;";
        else if (u < 0x80) out += char(u);
        else out += "&#" + QByteArray::number(int(u)) + ';';
    }
}

} // namespace

XmltvGenerator::XmltvGenerator(const DemoCatalogue &catalogue)
    : m_catalogue(catalogue)
{
}

void XmltvGenerator::appendChannel(QByteArray &out, const DemoCatalogue::Channel &c) const
{
    out += "  <channel id=\"";
    appendEscaped(out, c.xmltvId);
    out += "\">\n    <display-name lang=\"de\">";
    appendEscaped(out, c.displayName);
    out += "</display-name>\n    <icon src=\"";
    appendEscaped(out, m_catalogue.options().assetBase + QStringLiteral("/images/logo/")
                           + QString::number(c.streamId) + QStringLiteral(".svg"));
    out += "\" />\n  </channel>\n";
}

void XmltvGenerator::appendTime(QByteArray &out, qint64 utcSecs, int format) const
{
    switch (format) {
    case 1: // no offset: UTC by the format's rule
        DemoSchedule::appendCompactTime(out, utcSecs);
        break;
    case 2: { // "+01:00", which not every parser accepts
        const int offset = DemoSchedule::berlinOffsetSecs(utcSecs);
        DemoSchedule::appendCompactTime(out, utcSecs + offset);
        out += offset == 7200 ? " +02:00" : " +01:00";
        break;
    }
    case 3:
        DemoSchedule::appendCompactTime(out, utcSecs);
        out += " +0000";
        break;
    default: {
        const int offset = DemoSchedule::berlinOffsetSecs(utcSecs);
        DemoSchedule::appendCompactTime(out, utcSecs + offset);
        out += offset == 7200 ? " +0200" : " +0100";
        break;
    }
    }
}

void XmltvGenerator::appendProgramme(QByteArray &out, const DemoCatalogue::Channel &c,
                                     const DemoProgramme &p) const
{
    const bool references = p.serial % 50 == 7;
    out += "  <programme start=\"";
    appendTime(out, p.start, c.timeFormat);
    out += "\" stop=\"";
    appendTime(out, p.stop, c.timeFormat);
    out += "\" channel=\"";
    appendEscaped(out, c.xmltvId);
    out += "\">\n    <title lang=\"de\">";
    appendEscaped(out, p.title, references);
    out += "</title>\n";
    if (!p.secondTitle.isEmpty()) {
        out += "    <title lang=\"en\">";
        appendEscaped(out, p.secondTitle);
        out += "</title>\n";
    }
    if (!p.subTitle.isEmpty()) {
        out += "    <sub-title lang=\"de\">";
        appendEscaped(out, p.subTitle);
        out += "</sub-title>\n";
    }
    out += "    <desc lang=\"de\">";
    appendEscaped(out, p.desc, references);
    out += "</desc>\n    <category lang=\"de\">";
    appendEscaped(out, p.category);
    out += "</category>\n";
    if (p.episode > 0) {
        out += "    <episode-num system=\"xmltv_ns\">" + QByteArray::number(p.season - 1) + '.'
            + QByteArray::number(p.episode - 1) + ".</episode-num>\n";
    }
    out += "  </programme>\n";
}

bool XmltvGenerator::startChannel()
{
    const int count = m_catalogue.options().channels;
    while (m_channel < count) {
        DemoCatalogue::Channel c = m_catalogue.channel(m_channel++);
        if (c.xmltvId.isEmpty())
            continue;
        m_schedule.emplace(m_catalogue.options().seed, c.index, c.genre < 0 ? 0 : c.genre,
                           m_catalogue.epgStartSecs());
        m_current = std::move(c);
        return true;
    }
    m_current.reset();
    m_schedule.reset();
    return false;
}

QByteArray XmltvGenerator::next(int chunkSize)
{
    QByteArray out;
    out.reserve(chunkSize + 4096);
    const int count = m_catalogue.options().channels;
    const qint64 end = m_catalogue.epgEndSecs();
    while (out.size() < chunkSize && m_phase != Phase::Done) {
        switch (m_phase) {
        case Phase::Header:
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                   "<tv generator-info-name=\"Orvanta Demo-Anbieter\" source-info-name=\"Demo\">\n";
            m_phase = Phase::Channels;
            m_channel = 0;
            break;
        case Phase::Channels:
            if (m_channel >= count) {
                m_phase = Phase::Programmes;
                m_channel = 0;
                if (!startChannel()) {
                    out += "</tv>\n";
                    m_phase = Phase::Done;
                }
                break;
            }
            if (const DemoCatalogue::Channel c = m_catalogue.channel(m_channel++); !c.xmltvId.isEmpty())
                appendChannel(out, c);
            break;
        case Phase::Programmes: {
            const DemoProgramme p = m_schedule->next();
            if (p.start >= end) {
                if (!startChannel()) {
                    out += "</tv>\n";
                    m_phase = Phase::Done;
                }
                break;
            }
            appendProgramme(out, *m_current, p);
            break;
        }
        case Phase::Done:
            break;
        }
    }
    return out;
}
