#pragma once

#include "data/database_helper.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace zd::test {

// An isolated local data folder with a fresh, unopened database helper; restores the
// process-wide asset bundle and closes the database when it ends.
class TempDatabase {
public:
    TempDatabase() {
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
    }
    ~TempDatabase() {
        DatabaseHelper::resetForTesting();
        AssetBundle::setInstanceRoot(executableFolder());
    }
    DatabaseHelper& db() { return DatabaseHelper::instance(); }
    std::string folder() const { return DatabaseHelper::databaseDirectory(); }

private:
    TempDataFolder m_data;
};

// A throwaway asset root holding copies of the shipped migration scripts, so a test can
// add its own card files or break a script without touching the real assets.
class TempAssetRoot {
public:
    TempAssetRoot() {
        const QString source = QString::fromStdString(executableFolder()) + "/assets/db/migrations";
        const QString target = path() + "/assets/db/migrations";
        QDir().mkpath(target);
        for (const auto& name : QDir(source).entryList(QDir::Files)) {
            QFile::copy(source + "/" + name, target + "/" + name);
        }
        AssetBundle::setInstanceRoot(path().toStdString());
    }
    ~TempAssetRoot() { AssetBundle::setInstanceRoot(executableFolder()); }

    QString path() const { return m_dir.path(); }

    // Writes (or replaces) an asset, given its path beginning "assets/".
    void write(const std::string& assetPath, const std::string& text) const {
        const QString file = path() + "/" + QString::fromStdString(assetPath);
        QDir().mkpath(QFileInfo(file).absolutePath());
        writeFileAtomically(file.toStdString(), text);
        AssetBundle::instance().refresh();
    }
    // Copies every file under a fixture folder into the assets folder, keeping sub-folders
    // ("card_loader/assets" fills "assets/...").
    void copyFixture(const std::string& fixtureFolder) const {
        const QString source = QString::fromStdString(fixturePath(fixtureFolder));
        QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = path() + "/assets/" + QDir(source).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::remove(target);
            QFile::copy(file, target);
        }
        AssetBundle::instance().refresh();
    }
    void remove(const std::string& assetPath) const {
        QFile::remove(path() + "/" + QString::fromStdString(assetPath));
        AssetBundle::instance().refresh();
    }

private:
    QTemporaryDir m_dir;
};

} // namespace zd::test
