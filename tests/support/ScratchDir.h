// A fresh temporary folder that a test runs in.  It becomes the current directory and the
// home of everything the toolkit reads from the environment, so no test touches the real
// user's files; the previous directory and environment come back when it goes away.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace notar2::test {

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `content` to `name` below the folder and returns the file's path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;
    // The whole content of `name` below the folder; empty when it does not exist.
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

  private:
    std::filesystem::path path_;
    std::filesystem::path previousDirectory_;
    std::map<std::string, std::optional<std::string>> savedEnvironment_;
};

}  // namespace notar2::test
