#include "guidematcher.h"

#include "channelnames.h"

#include <QSet>

namespace {

void addUnique(QList<int> &list, int v)
{
    if (!list.contains(v))
        list.append(v);
}

} // namespace

GuideMatcher::GuideMatcher(const QList<QList<GuideChannelNames>> &sources)
{
    m_sources.resize(size_t(sources.size()));
    for (qsizetype s = 0; s < sources.size(); ++s) {
        Source &src = m_sources[size_t(s)];
        const QList<GuideChannelNames> &channels = sources[s];
        for (int c = 0; c < int(channels.size()); ++c) {
            const GuideChannelNames &ch = channels[c];
            src.ids.append(ch.id);
            if (ch.id.isEmpty())
                continue;
            src.byId.insert(ch.id, c); // first one wins, as in the guide itself
            const QString key = ChannelNames::idKey(ch.id);
            if (!key.isEmpty())
                addUnique(src.byIdKey[key], c);
            for (const QString &name : ch.names) {
                for (const QString &k : ChannelNames::keys(name))
                    addUnique(src.byName[k], c);
                addUnique(src.byLooseName[ChannelNames::spellingKey(name)], c);
                for (const bool plain : {false, true}) {
                    const QStringList words = ChannelNames::words(name, plain);
                    if (!words.isEmpty())
                        src.bySignature[ChannelNames::signature(words)].append({c, words});
                }
            }
        }
    }
}

std::optional<GuideMatcher::Match> GuideMatcher::byName(const QString &name, bool fuzzy) const
{
    if (name.trimmed().isEmpty())
        return std::nullopt;
    if (!fuzzy) {
        const QStringList keys = ChannelNames::keys(name);
        const QString spelling = ChannelNames::spellingKey(name);
        bool ambiguous = false;
        for (int s = 0; s < int(m_sources.size()); ++s) {
            const Source &src = m_sources[size_t(s)];
            QList<int> found;
            for (const QString &k : keys)
                for (int c : src.byName.value(k))
                    addUnique(found, c);
            if (found.size() > 1) {
                // Several guide channels here carry this name: only the exact spelling
                // decides; otherwise a later source that knows it without doubt may.
                QList<int> both;
                for (int c : src.byLooseName.value(spelling))
                    if (found.contains(c))
                        both.append(c);
                found = both;
                if (found.size() != 1) {
                    ambiguous = true;
                    continue;
                }
            }
            if (found.size() == 1)
                return Match{Method::Name, s, src.ids[found.first()]};
        }
        if (ambiguous)
            return Match{}; // no guide rather than perhaps the wrong one
        return std::nullopt;
    }
    QList<QStringList> variants;
    for (const bool plain : {false, true}) {
        const QStringList w = ChannelNames::words(name, plain);
        if (!w.isEmpty() && !variants.contains(w))
            variants.append(w);
    }
    for (int s = 0; s < int(m_sources.size()); ++s) {
        const Source &src = m_sources[size_t(s)];
        QSet<int> close;
        for (const QStringList &w : variants) {
            for (const auto &[c, guideWords] : src.bySignature.value(ChannelNames::signature(w)))
                if (ChannelNames::close(w, guideWords))
                    close.insert(c);
        }
        if (close.isEmpty())
            continue;
        if (close.size() > 1)
            return Match{};
        return Match{Method::Fuzzy, s, src.ids[*close.begin()]};
    }
    return std::nullopt;
}

GuideMatcher::Match GuideMatcher::match(const Channel &channel) const
{
    if (channel.manual) {
        if (channel.manual->isEmpty())
            return Match{Method::Manual, -1, QString()};
        for (int s = 0; s < int(m_sources.size()); ++s)
            if (m_sources[size_t(s)].byId.contains(*channel.manual))
                return Match{Method::Manual, s, *channel.manual};
        // The chosen channel left every guide: match as if nothing had been chosen.
    }

    const QString id = channel.guideId.trimmed();
    if (!id.isEmpty()) {
        for (int s = 0; s < int(m_sources.size()); ++s)
            if (m_sources[size_t(s)].byId.contains(id))
                return Match{Method::Id, s, id};
        const QString key = ChannelNames::idKey(id);
        for (int s = 0; s < int(m_sources.size()) && !key.isEmpty(); ++s) {
            const QList<int> found = m_sources[size_t(s)].byIdKey.value(key);
            if (found.size() == 1)
                return Match{Method::Id, s, m_sources[size_t(s)].ids[found.first()]};
            if (found.size() > 1)
                break; // "zdf.de" and "zdf.at" both fold to "zdf": the id does not decide
        }
    }

    QStringList names;
    for (const QString &n : {channel.name, channel.title})
        if (!n.trimmed().isEmpty() && !names.contains(n))
            names.append(n);
    for (const bool fuzzy : {false, true}) {
        for (const QString &n : names) {
            if (const auto m = byName(n, fuzzy)) {
                if (m->method != Method::None)
                    return *m;
                // Ambiguous under this name; another spelling may still decide.
            }
        }
    }
    return Match{};
}

QString GuideMatcher::methodName(Method method)
{
    switch (method) {
    case Method::Id: return QStringLiteral("id");
    case Method::Name: return QStringLiteral("name");
    case Method::Fuzzy: return QStringLiteral("fuzzy");
    case Method::Manual: return QStringLiteral("manual");
    case Method::None: break;
    }
    return QStringLiteral("none");
}
