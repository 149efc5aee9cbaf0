#pragma once

class PanelRouter;
class ReferencePanel;

/// Adds the pairing routes: "POST /api/v1/pair", "GET /api/v1/providers" and
/// the "/pair" web page. State they keep (tokens, assigned lines) lives in
/// objects parented to `panel`.
void registerPairingRoutes(ReferencePanel &panel, PanelRouter &router);
