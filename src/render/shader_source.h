#pragma once
// Assembling GLSL text before compilation; no GL, so it runs in the CPU tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Reads an included file by the name written in the directive; nothing when it cannot.
using IncludeReader = std::function<std::optional<std::string>(const std::string& name)>;

// `text` with `defines` inserted right after its "#version" line (at the top when it has none)
// and every line `#include "name"` replaced by the text `readInclude` gives for name, itself
// composed the same way (nested includes, each file at most once per program). A "#line"
// directive after each insertion keeps the driver's line numbers those of `text`. An include
// that cannot be read leaves the directive in place, so the compiler reports it, and adds its
// name to `missing`.
std::string composeShaderSource(const std::string& text, const std::string& defines,
                                const IncludeReader& readInclude, std::string* missing = nullptr);

// The "#define" lines of a program variant: one per set bit of `features`, in bit order, then
// for each layer texture with a sampler of its own the unit it is bound to
// ("#define CLEARCOAT_MAP_BINDING 35").
std::string featureDefines(std::uint64_t features);
