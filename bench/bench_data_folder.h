#pragma once

#include "data/database_helper.h"
#include "platform/files.h"
#include "platform/preferences.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace zd::bench {

// A throwaway local data folder for the benchmarks that open the database and the preferences:
// both start afresh in it and forget it when it goes.
class BenchDataFolder {
public:
    BenchDataFolder() {
        if (!m_dir.isValid()) {
            std::fprintf(stderr, "cannot make a temporary folder\n");
            std::abort();
        }
        setLocalDataFolderOverride(m_dir.path().toStdString());
        Preferences::resetInstance();
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
    }
    ~BenchDataFolder() {
        DatabaseHelper::resetForTesting();
        Preferences::resetInstance();
        setLocalDataFolderOverride(std::nullopt);
    }
    BenchDataFolder(const BenchDataFolder&) = delete;
    BenchDataFolder& operator=(const BenchDataFolder&) = delete;

private:
    QTemporaryDir m_dir;
};

} // namespace zd::bench
