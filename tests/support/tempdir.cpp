/*
 * Gives a test its own folder on the host and maps drive letters to host folders through
 * environment variables. Both are tied to object lifetime: the constructors set things up and the
 * destructors undo them.
 */
#include "support/tempdir.h"

#include "platform/kernel/settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "sfxtest-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    // mkdtemp fills in the X characters in place, so the pattern must be a writable string. The
    // canonical form resolves symbolic links; if creation failed, the path is empty.
    path_ = made ? fs::canonical(made).string() : std::string();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Read-only files and folders must not keep the tree alive.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    // The overloads taking an error code do not throw for file system errors, which matters in a
    // destructor.
    fs::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
    fs::path file = fs::path(path_) / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
}

std::string TempDir::Read(const std::string& relative) const {
    std::ifstream in(fs::path(path_) / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string HostAsDos(const std::string& host) {
    std::string dos = "C:" + host;
    for (char& c : dos)
        if (c == '/') c = '\\';
    return dos;
}

MappedDrive::MappedDrive(char letter, const std::string& folder)
    : variable_(std::string("W16_DRIVE_") + letter) {
    // An existing value is overwritten, and the destructor unsets the variable instead of
    // restoring it, so mappings of one letter do not nest.
    setenv(variable_.c_str(), folder.c_str(), 1);
    W16ReloadSettings();
}

MappedDrive::~MappedDrive() {
    unsetenv(variable_.c_str());
    W16ReloadSettings();
}
