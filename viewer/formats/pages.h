// Documents of several pages (multi-page TIFF, PDF and PostScript): every
// page is a file of its own, named base + page number (from 1), which the
// page keys load; KillPageFiles removes them. A document
// may make its pages on demand: it keeps its source open (so a temporary
// copy, such as an expanded .gz, may go) and MakePageFile makes a page the
// first time it is asked for, so opening a document of thousands of pages
// writes one.
#pragma once

#include <string>

// Reserves a fresh base name in a new private folder (0700) of the
// temporary directory: base itself is created empty (0600). The pages'
// removal (KillPageFiles, DropPageSource) removes base and the folder;
// ReleasePageBase does when no page was made. false when no name could be
// made.
bool ReservePageBase(std::string &base);
void ReleasePageBase(const std::string &base);

// Makes page `page` (from 1) of the document read from source (a name
// that opens it) into the new file out; false with the reason in why.
using PageMaker = bool (*)(const char *source, int page, const char *out, std::string &why);
// The document at base makes its pages on demand from fname; pages 1 to
// made are written already (and will be the caller's files there once
// this returns true). false (errno set) when fname cannot be opened.
bool KeepPageSource(const std::string &base, const char *fname, PageMaker make, int made = 0);
// base + page exists afterwards: true when it did or was made now; false
// with the reason in why (a document without a source: no such page).
bool MakePageFile(const char *base, int page, std::string *why = nullptr);
// Forgets the source of base, if any: the pages it made are removed, its
// file closed and base itself (the reserved name) removed. false when base
// has no source (its page files are all there, KillPageFiles removes them).
bool DropPageSource(const char *base);
// Removes the pages of the document at base: through DropPageSource when
// it makes them on demand, else the files base + 1 .. numpages.
void KillPageFiles(const char *bname, int numpages);
