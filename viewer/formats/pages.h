// Documents of several pages (multi-page TIFF, PDF and PostScript): every
// page is a file of its own, named base + page number (from 1), which the
// page keys load; the main unit's KillPageFiles removes them.
#pragma once

#include <string>

// Reserves a fresh base name in the temporary directory: base itself is
// created empty (so no other run picks the same name) and must be removed
// once the pages are written. false when no name could be made.
bool ReservePageBase(std::string &base);
