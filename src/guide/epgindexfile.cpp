#include "epgindexfile.h"

#include "platform/logging.h"

#include <QFile>

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <string>

namespace {

void appendJsonString(std::string &out, std::string_view s)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            out.append("\\u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

void appendSeconds(std::string &out, qint64 ms)
{
    char buf[64];
    const double seconds = double(ms) / 1000.0 - EpgIndexFile::kReferenceOffset;
    const auto res = std::to_chars(buf, buf + sizeof buf, seconds);
    out.append(buf, size_t(res.ptr - buf));
}

std::optional<qint64> msFromSeconds(double seconds)
{
    const double ms = std::round((seconds + EpgIndexFile::kReferenceOffset) * 1000.0);
    // Beyond this the value is no date any reader could mean.
    if (!std::isfinite(ms) || std::fabs(ms) > 1e17)
        return std::nullopt;
    return qint64(ms);
}

} // namespace

bool EpgIndexFile::write(const EpgData &data, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    std::string out;
    out.reserve(1 << 20);
    const auto flush = [&] {
        const bool ok = file.write(out.data(), qint64(out.size())) == qint64(out.size());
        out.clear();
        return ok;
    };

    out.push_back('{');
    bool firstGroup = true;
    for (const EpgData::Group &group : data.groups()) {
        if (!firstGroup)
            out.push_back(',');
        firstGroup = false;
        const QByteArray key = data.channelId(group.key).toUtf8();
        appendJsonString(out, std::string_view(key.constData(), size_t(key.size())));
        out.append(":[");
        QByteArray channelUtf8;
        quint32 channelNumber = std::numeric_limits<quint32>::max();
        for (quint32 i = group.begin; i < group.end; ++i) {
            const EpgData::Entry &e = data.entries()[i];
            if (e.channel != channelNumber) {
                channelNumber = e.channel;
                channelUtf8 = data.channelId(e.channel).toUtf8();
            }
            if (i != group.begin)
                out.push_back(',');
            out.append("{\"channelId\":");
            appendJsonString(out, std::string_view(channelUtf8.constData(), size_t(channelUtf8.size())));
            out.append(",\"start\":");
            appendSeconds(out, e.startMs);
            out.append(",\"stop\":");
            appendSeconds(out, e.stopMs);
            out.append(",\"title\":");
            appendJsonString(out, std::string_view(e.text, e.titleLen));
            if (e.descLen > 0) {
                out.append(",\"desc\":");
                appendJsonString(out, std::string_view(e.text + e.titleLen, e.descLen));
            }
            out.push_back('}');
            if (out.size() > (1 << 20) && !flush())
                return false;
        }
        out.push_back(']');
    }
    out.push_back('}');
    return flush() && file.flush();
}

std::shared_ptr<const EpgData> EpgIndexFile::read(const QString &path)
{
    using namespace simdjson;
    padded_string json;
    if (padded_string::load(QFile::encodeName(path).toStdString()).get(json) != SUCCESS)
        return nullptr;

    ondemand::parser parser;
    ondemand::document doc;
    ondemand::object root;
    if (parser.iterate(json).get(doc) != SUCCESS || doc.get_object().get(root) != SUCCESS)
        return nullptr;

    EpgData::Builder builder;
    std::string title;
    std::string desc;
    std::string channel;
    for (auto field : root) {
        std::string_view keyText;
        if (field.unescaped_key().get(keyText) != SUCCESS)
            return nullptr;
        const quint32 key = builder.intern(keyText);
        ondemand::array programmes;
        if (field.value().get_array().get(programmes) != SUCCESS)
            return nullptr;
        for (auto element : programmes) {
            ondemand::object object;
            if (element.get_object().get(object) != SUCCESS)
                return nullptr;
            bool hasChannel = false, hasStart = false, hasStop = false, hasTitle = false, hasDesc = false;
            double start = 0, stop = 0;
            for (auto member : object) {
                std::string_view name;
                if (member.unescaped_key().get(name) != SUCCESS)
                    return nullptr;
                ondemand::value value;
                if (member.value().get(value) != SUCCESS)
                    return nullptr;
                std::string_view text;
                if (name == "channelId") {
                    if (value.get_string().get(text) != SUCCESS)
                        return nullptr;
                    channel.assign(text);
                    hasChannel = true;
                } else if (name == "start") {
                    if (value.get_double().get(start) != SUCCESS)
                        return nullptr;
                    hasStart = true;
                } else if (name == "stop") {
                    if (value.get_double().get(stop) != SUCCESS)
                        return nullptr;
                    hasStop = true;
                } else if (name == "title") {
                    if (value.get_string().get(text) != SUCCESS)
                        return nullptr;
                    title.assign(text);
                    hasTitle = true;
                } else if (name == "desc") {
                    bool isNull = false;
                    if (value.is_null().get(isNull) != SUCCESS)
                        return nullptr;
                    if (isNull) {
                        hasDesc = false;
                        continue;
                    }
                    if (value.get_string().get(text) != SUCCESS)
                        return nullptr;
                    desc.assign(text);
                    hasDesc = true;
                }
            }
            if (!hasChannel || !hasStart || !hasStop || !hasTitle)
                return nullptr;
            const auto startMs = msFromSeconds(start);
            const auto stopMs = msFromSeconds(stop);
            if (!startMs || !stopMs)
                return nullptr;
            builder.add(key, builder.intern(channel), *startMs, *stopMs, title,
                        hasDesc ? std::string_view(desc) : std::string_view());
        }
    }
    // The file keeps each channel's order as written.
    return builder.finish(false);
}
