#pragma once

#include <QNetworkReply>
#include <QString>

/// A network failure (no connection, time-out, TLS) with the network layer's own message.
struct TransportError
{
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString message;

    bool operator==(const TransportError &) const = default;
};
