#pragma once

#include <QStringList>

class QTextStream;

/// `--match-guide PLAYLIST GUIDE [GUIDE…]`: reads an M3U playlist and XMLTV guides
/// (files or http(s) addresses, plain or gzip, guides in priority order) and prints,
/// per playlist entry in playlist order, "<title>\t<guide channel id>\t<method>" as the
/// app matches them. `args` are what follows "--match-guide". Exit codes: 0 printed,
/// 1 an input could not be read, 2 a wrong call.
int runMatchGuide(const QStringList &args, QTextStream &out, QTextStream &err);
