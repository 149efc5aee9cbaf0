#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

/// Asks a panel for the first bytes of an archive address and tells whether media come back:
/// no HTTP error, no web page or JSON message, a playlist where one is asked for.
/// Reports once through `decided` and then drops the transfer.
class ArchiveProbe : public QObject
{
    Q_OBJECT
public:
    ArchiveProbe(QNetworkAccessManager *network, const QUrl &url, bool expectPlaylist, int timeoutMs,
                 QObject *parent = nullptr);
    ~ArchiveProbe() override;

    bool isDecided() const { return m_decided; }
    bool result() const { return m_result; }

Q_SIGNALS:
    void decided(bool media);

private:
    void evaluate(bool finished);
    void decide(bool media);

    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    bool m_expectPlaylist = false;
    bool m_decided = false;
    bool m_result = false;
};
