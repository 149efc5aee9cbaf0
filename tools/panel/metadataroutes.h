#pragma once

#include <QString>

class PanelRouter;
class ReferencePanel;

/// Adds the metadata routes the film detail relies on:
/// "GET /api/v1/tmdb/movie/{id}" (route name "tmdb") and
/// "GET /api/v1/ratings/{tt…}" (route name "ratings").
///
/// Answers come from the fixtures (fixtures/tmdb.json, fixtures/ratings.json:
/// hand-made records with absent fields, a wrong-typed field, a slow answer and
/// errors) and, for every other film of the demo provider, from a generator
/// keyed by the id, so the same id always gets the same record.
void registerMetadataRoutes(ReferencePanel &panel, PanelRouter &router);

/// The IMDb id the generated record of TMDB id `tmdbId` carries ("tt2000000" for 10000).
QString referenceImdbId(int tmdbId);
