#include "category.h"

#include <QHashFunctions>

size_t qHash(const Category &c, size_t seed)
{
    return qHashMulti(seed, c.category_id, c.category_name, c.parent_id.has_value(), c.parent_id.value_or(QString()));
}
