// The wave buffers through the engine on the tests' simulated device:
// registered and printed by bench_sound.

#pragma once

#include <map>
#include <string>

namespace MOXBench {

void RegisterWaveBuffers();
void PrintWaveBufferTables(const std::map<std::string, double>& rates);

} // namespace MOXBench
