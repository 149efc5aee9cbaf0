#include "panel/pairingroutes.h"

#include "panel/referencepanel.h"

// The pairing side of the panel is filled in here; until then its paths answer 404.
void registerPairingRoutes(ReferencePanel &, PanelRouter &)
{
}
