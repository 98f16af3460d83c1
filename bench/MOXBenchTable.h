// Cells of the benchmark tables: a rate from the collected rates and the
// ratio of two, "-" where a case did not run.

#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace MOXBench {

// The rate of `name` divided by unit, with `digits` decimals.
inline std::string Rate(const std::map<std::string, double>& rates, const std::string& name,
                        double unit, int digits)
{
    const auto found = rates.find(name);
    if (found == rates.end()) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, found->second / unit);
    return text;
}

// The rate of an in a against that of bn in b.
inline std::string Ratio(const std::map<std::string, double>& a, const std::string& an,
                         const std::map<std::string, double>& b, const std::string& bn)
{
    const auto x = a.find(an), y = b.find(bn);
    if (x == a.end() || y == b.end() || y->second == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", x->second / y->second);
    return text;
}

} // namespace MOXBench
