// The catalogue of the message log's entries (docs/messages.md, carried by
// the programs as the build makes it: cmake/messages.cmake): for a message
// the log can hold, the functions that write it and the operator's one-line
// hint. Texts in UTF-8, as the page is written; "<key>" in a message stands
// for a row's key.
#pragma once

struct MsgCatalogueEntry {
  const char* message;
  const char* functions;  // separated by blanks
  const char* hint;
};

// The entry whose message is message (UTF-8; a "<key>" of the catalogue
// takes any rest), or nullptr.
const MsgCatalogueEntry* Msg_CatalogueEntry(const char* message);
// Every entry.
const MsgCatalogueEntry* Msg_Catalogue(int* count);
