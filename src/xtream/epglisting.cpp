#include "epglisting.h"

#include <QUuid>

QString EpgListing::id() const
{
    if (idRaw)
        return *idRaw;
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
