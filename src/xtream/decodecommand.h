#pragma once

#include <QStringList>

class QTextStream;

/// `--decode KIND FILE`: decodes a saved provider answer with the client's own
/// decoder (lenient lists, strict detail records, categories in the client's
/// order) and prints the records as one JSON document, with the answer's field
/// names and absent fields left out. KIND is one of decodeKinds().
/// An answer that does not decode prints the client's German message (the
/// password masked). Returns 0 decoded, 1 not decodable, 2 bad arguments or
/// unreadable file.
int runDecode(const QStringList &args, QTextStream &out, QTextStream &err);
/// live, vod, series, categories, vodinfo, seriesinfo, login, shortepg.
QStringList decodeKinds();
