// A new curriculum order gives characters new ids; the children's records follow their characters.
#pragma once

#include "content.h"
#include "db.h"

#include <QByteArray>

namespace mingtu {

// Moves every learned record of the curriculum in `oldDocument` to the id its character has in `fresh`,
// by the character itself. Records of characters that left the curriculum are kept in the meta table
// under "retired_records/<old curriculum version>" and no longer counted. Plans of today and later, made
// for the old order, are dropped and made again on demand. Runs inside the caller's transaction.
void moveRecordsToNewCurriculum(Db &d, const QByteArray &oldDocument, const Content &fresh);

}  // namespace mingtu
