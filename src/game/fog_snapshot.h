#pragma once

namespace zd {

class UnitOnBoard;

// Whether live.copyForFog() would give a unit equal to the snapshot: what a side remembers of a
// unit is made anew only when it would not. A buff or debuff list of the snapshot that holds the
// live list's stamp holds its very records, and only their visibility is asked; any other list
// is compared record by record.
bool matchesFogCopy(const UnitOnBoard& snapshot, const UnitOnBoard& live);
// The same answer with every list compared record by record, whatever the stamps: the reference
// the check above is held to.
bool matchesFogCopyRecordByRecord(const UnitOnBoard& snapshot, const UnitOnBoard& live);

} // namespace zd
