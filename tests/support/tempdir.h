// A temporary host folder for one test, removed with everything in it at the end.
#pragma once
#include <string>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    // Writes a file below the folder (creating its folders) and returns its host path.
    std::string Write(const std::string& relative, const std::string& content) const;
    std::string Read(const std::string& relative) const;

  private:
    std::string path_;
};

// The host path as a C: path ("/tmp/x" -> "C:\tmp\x"), C: being the host root.
std::string HostAsDos(const std::string& host);

// Maps a DOS drive letter to a host folder (W16_DRIVE_<L>) for its lifetime.
class MappedDrive {
  public:
    MappedDrive(char letter, const std::string& folder);
    ~MappedDrive();
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;

  private:
    std::string variable_;
};
