// The fake backend's special folders: each one the test set, else the
// system's own.
#include "fw/fake/fake_backend.h"

namespace fw::fake {

std::string FakeFolders::ProgramFilePath() {
    return m_fake.programFile ? *m_fake.programFile : os::SpecialFolders::ProgramFilePath();
}

std::optional<std::string> FakeFolders::DocumentsFolder() {
    if (m_fake.documentsFolderFails) return std::nullopt;
    return m_fake.documentsFolder ? m_fake.documentsFolder : os::SpecialFolders::DocumentsFolder();
}

std::string FakeFolders::TempFolder() {
    return m_fake.tempFolder ? *m_fake.tempFolder : os::SpecialFolders::TempFolder();
}

std::optional<std::string> FakeFolders::RuntimeFolder() {
    if (!m_fake.runtimeFolder) return os::SpecialFolders::RuntimeFolder();
    if (m_fake.runtimeFolder->empty()) return std::nullopt;
    return m_fake.runtimeFolder;
}

std::optional<std::string> FakeFolders::LocalDataFolder() {
    if (!m_fake.localDataFolder) return os::SpecialFolders::LocalDataFolder();
    if (m_fake.localDataFolder->empty()) return std::nullopt;
    return m_fake.localDataFolder;
}

std::string FakeFolders::HomeFolder() {
    return m_fake.homeFolder ? *m_fake.homeFolder : os::SpecialFolders::HomeFolder();
}

std::string FakeFolders::ConfigFolder() {
    return m_fake.configFolder ? *m_fake.configFolder : os::SpecialFolders::ConfigFolder();
}

}  // namespace fw::fake
