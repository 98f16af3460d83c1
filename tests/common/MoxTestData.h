// Data files embedded in a test executable (mox_test(... DATA ...)): tables,
// fixtures and goldens, read by file name. A missing name ends the test run.

#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string_view MoxTestData(std::string_view name);
// The names of all data files of the test, in the order they were given.
std::vector<std::string_view> MoxTestDataNames();

// The test's scripts (".zel" data files) but the one named `library`, which
// the scripts share; each is one case of a parameterised script test.
inline std::vector<std::string> MoxTestScriptNames(std::string_view library = {})
{
    std::vector<std::string> names;
    for (std::string_view name : MoxTestDataNames())
        if (name.ends_with(".zel") && name != library) names.emplace_back(name);
    return names;
}
