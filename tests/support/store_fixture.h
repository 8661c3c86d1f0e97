#pragma once

#include "data/local/local_storage_service.h"
#include "data/local/preferences_store.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>

namespace mt::test {

// A real SQLite store in a temporary folder, with an opened storage service over it.
struct StoreFixture {
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    QString path = dir->path() + QStringLiteral("/prefs.sqlite");
    std::unique_ptr<PreferencesStore> store = PreferencesStore::open(path);

    LocalStorageService service() const
    {
        LocalStorageService s(store.get());
        await(s.init());
        return s;
    }

    // Closes the file and opens it again, as a new process would.
    void reopen()
    {
        store.reset();
        store = PreferencesStore::open(path);
    }
};

} // namespace mt::test
