// The fake backend's special folders: each one the test set, else the
// system's own.
#include "fw/fake/fake_backend.h"

namespace fw::fake {

// Answers each query from the fake backend's matching field, read anew on every call, so a test
// may change a field between calls; unset fields fall through to the base class.
std::string FakeFolders::ProgramFilePath() {
    return m_fake.programFile ? *m_fake.programFile : SpecialFolders::ProgramFilePath();
}

std::optional<std::string> FakeFolders::DocumentsFolder() {
    // Tested first, so the flag wins even over a documentsFolder that is set.
    if (m_fake.documentsFolderFails) return std::nullopt;
    return m_fake.documentsFolder ? m_fake.documentsFolder : SpecialFolders::DocumentsFolder();
}

std::string FakeFolders::TempFolder() {
    return m_fake.tempFolder ? *m_fake.tempFolder : SpecialFolders::TempFolder();
}

std::optional<std::string> FakeFolders::RuntimeFolder() {
    if (!m_fake.runtimeFolder) return SpecialFolders::RuntimeFolder();
    // Reached only with a value present, which the dereference needs; "" becomes nullopt, not an
    // empty path.
    if (m_fake.runtimeFolder->empty()) return std::nullopt;
    return m_fake.runtimeFolder;
}

std::optional<std::string> FakeFolders::LocalDataFolder() {
    if (!m_fake.localDataFolder) return SpecialFolders::LocalDataFolder();
    if (m_fake.localDataFolder->empty()) return std::nullopt;
    return m_fake.localDataFolder;
}

std::string FakeFolders::HomeFolder() {
    // Unlike in LocalDataFolder, "" counts as set here and is returned as it is.
    return m_fake.homeFolder ? *m_fake.homeFolder : SpecialFolders::HomeFolder();
}

std::string FakeFolders::ConfigFolder() {
    return m_fake.configFolder ? *m_fake.configFolder : SpecialFolders::ConfigFolder();
}

}  // namespace fw::fake
