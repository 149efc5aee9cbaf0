#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

/// Gives the QML engine network managers that keep downloaded images (channel
/// logos, posters) in a disk cache under the app's cache folder.
class ImageNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    explicit ImageNetworkFactory(QString cacheDirectory);
    QNetworkAccessManager *create(QObject *parent) override;

private:
    QString m_cacheDirectory;
};
