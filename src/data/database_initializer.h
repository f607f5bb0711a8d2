#pragma once

#include "data/database_helper.h"

#include <QCoroTask>

namespace zd {

// The start-up check of the local database: opens (and if need be creates or upgrades) it,
// checks its tables, makes sure the local player exists, logs statistics and brings the card
// table up to date from the card files.
class DatabaseInitializer {
public:
    explicit DatabaseInitializer(DatabaseHelper& db = DatabaseHelper::instance()) : m_db(db) {}

    // Logs each step; on failure logs the error and throws it on, so the start-up step that
    // awaits it can report it and carry on.
    QCoro::Task<void> initialize();

private:
    QCoro::Task<void> _verifyTables();
    QCoro::Task<void> _ensureLocalPlayerExists();
    QCoro::Task<void> _printDatabaseStats();
    QCoro::Task<void> _loadCardsIfNeeded();

    DatabaseHelper& m_db;
};

} // namespace zd
