#pragma once

#include "guide/guidematcher.h"

#include <QByteArray>
#include <QList>
#include <QString>

/// A labelled playlist against a guide, generated from a table of true channels with
/// the decorations real playlists carry: country prefixes, quality tags, umlaut and
/// spacing variants, case, small typos, filler words; tvg-ids right, differently
/// cased or suffixed, wrong or missing; and channels the guide does not have although
/// a sibling is there (+1, regional variants, numbered and suffix siblings).
namespace LabelledGuideSet {

struct Entry
{
    QString title;
    QString tvgId;
    QString tvgName;
    QString truth; ///< the guide channel id it is, empty when the guide does not have it
};

struct Set
{
    QList<GuideChannelNames> guide;
    QList<Entry> playlist;
};

/// The same set for the same seed.
Set generate(quint32 seed = 24, int copiesPerChannel = 5);

/// The set as files, to feed `--match-guide`.
QByteArray toM3u(const Set &set);
QByteArray toXmltv(const Set &set);

} // namespace LabelledGuideSet
