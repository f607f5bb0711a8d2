#pragma once

#include "models/json_value.h"

#include <functional>
#include <string>

namespace zd {

// The content catalogues' walk over one asset folder: every ".json" asset under it, sub-folders
// included, in the bundle's sorted order, its text decoded (the root an object) and handed to
// read, which keeps the record unless its id is held already and answers that id. A file whose
// text or record is refused (read throws), or whose id an earlier file gave, is skipped and told
// once per process: "[Catalogue] Skipped <path>: <reason>", naming the first file for an id given
// twice.
void forEachCatalogueFile(const std::string& folder, const std::function<std::string(const Json& root)>& read);

} // namespace zd
