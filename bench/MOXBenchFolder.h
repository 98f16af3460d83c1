// A temporary folder for the benchmarks' files, removed when it goes; it can
// be made the current directory so that storages name files relative to it.
#pragma once

#include "core/base/MOXFile.h"
#include "core/base/MOXStorageMediaManager.h"
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

namespace MOXBench {

class tMOXBenchFolder
{
public:
    explicit tMOXBenchFolder(const std::string& prefix)
    {
        Root = std::filesystem::temp_directory_path() /
               (prefix +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(Root);
    }
    ~tMOXBenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }
    tMOXBenchFolder(const tMOXBenchFolder&) = delete;
    tMOXBenchFolder& operator=(const tMOXBenchFolder&) = delete;

    void MakeCurrent() const
    {
        const std::u16string root = Root.u16string() + u"/";
        MOX::MOXSetCurrentDirectory(MOX::MOXSystemPathToLocalName(
                ZEL::tZELString(root.c_str(), static_cast<int>(root.size()))));
    }

    const std::filesystem::path& Path() const { return Root; }

private:
    std::filesystem::path Root;
};

} // namespace MOXBench
