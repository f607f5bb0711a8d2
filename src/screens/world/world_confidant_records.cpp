#include "screens/world/world_confidant_records.h"

namespace zd {

QCoro::Task<std::vector<Confidant>> loadConfidants() { co_return std::vector<Confidant>{}; }

} // namespace zd
