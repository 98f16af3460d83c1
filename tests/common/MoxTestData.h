// Data files embedded in a test executable (mox_test(... DATA ...)): tables,
// fixtures and goldens, read by file name. A missing name ends the test run.

#pragma once

#include <string_view>

std::string_view MoxTestData(std::string_view name);
