#pragma once

#include <QString>

namespace mt::test {

// Makes every later write of `key` to the preferences store at `path` fail, as a full disk or a
// failing device would: a trigger added through a second connection aborts the store's own
// insert, update or delete of that key, so the store raises its StorageError. Reads still work.
void failWritesOf(const QString &path, const QString &key);
// Lets the writes of every key succeed again.
void healWrites(const QString &path);

} // namespace mt::test
