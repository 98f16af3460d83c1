// Data files embedded in a test executable (mox_test(... DATA ...)): tables,
// fixtures and goldens, read by file name. A missing name ends the test run.

#pragma once

#include <string_view>
#include <vector>

std::string_view MoxTestData(std::string_view name);
// The names of all data files of the test, in the order they were given.
std::vector<std::string_view> MoxTestDataNames();
