#pragma once

#include <string>

namespace assetgen {

// Synthesises the demo's music (about four minutes, 44.1 kHz stereo, 16 bit) and writes it as a
// WAV file. Returns false when the file cannot be written.
bool writeMusicWav(const std::string& path);

} // namespace assetgen
