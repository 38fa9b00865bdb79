/*
 * Compares slot types by identity alone; a missing id equals only another.
 */
#include "pipeline/slot_contract.h"

namespace pipeline {

bool operator==(const SlotType& a, const SlotType& b)
{
    if (!a.id || !b.id)
        return a.id == b.id;
    return *a.id == *b.id;
}

} // namespace pipeline
