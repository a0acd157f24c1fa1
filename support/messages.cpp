// The catalogue of the log's entries (see messages.h).
#include "support/messages.h"

#include <cstring>

#include "vk_messages.h"

// The count is taken from the array's own size, so it always matches the table.
const MsgCatalogueEntry* Msg_Catalogue(int* count) {
  *count = static_cast<int>(sizeof kMsgCatalogue / sizeof kMsgCatalogue[0]);
  return kMsgCatalogue;
}

const MsgCatalogueEntry* Msg_CatalogueEntry(const char* message) {
  static const char kKey[] = " <key>";
  for (const MsgCatalogueEntry& e : kMsgCatalogue) {
    if (strcmp(e.message, message) == 0) return &e;
    const size_t n = strlen(e.message);
    // An entry ending in " <key>" also matches a message that is its text before that ending,
    // alone or followed by a blank: "Row failed <key>" gives stem 10 and matches "Row failed" and
    // "Row failed 17", not "Row failedX".
    if (n < sizeof kKey - 1 || strcmp(e.message + n - (sizeof kKey - 1), kKey) != 0) continue;
    const size_t stem = n - (sizeof kKey - 1);
    if (strncmp(e.message, message, stem) == 0 && (message[stem] == ' ' || message[stem] == '\0'))
      return &e;
  }
  return nullptr;
}
