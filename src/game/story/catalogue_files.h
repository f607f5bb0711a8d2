#pragma once

#include "models/json_value.h"

#include <functional>
#include <string>

namespace zd {

// The content catalogues' walk over one asset folder: every ".json" asset under it, sub-folders
// included, in the bundle's sorted order, its text decoded (the root an object) and handed to
// read. A file whose text or record is refused (read throws) is skipped without a message.
void forEachCatalogueFile(const std::string& folder, const std::function<void(const Json& root)>& read);

} // namespace zd
