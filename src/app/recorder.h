#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/film_parts.h"

struct CommandLine;

// `vorbel --record FILE`: renders the demo offline with a fixed time step through the frame steps
// of the real-time demo and writes it, with the music, to an H.264/AAC MP4 file. Returns the exit
// status: 0 when done, 1 when the file cannot be written or nothing can be rendered, 130 when
// interrupted by a signal (the file then holds every frame written so far).
int runRecording(const CommandLine& options);

// `vorbel --record FILE --segment K/N` renders only part K of the N parts of that film, video
// only, into partPath(FILE, K, N), its metadata keys starting with this prefix.
constexpr const char* partTagPrefix = "vorbel_";
// The film's tags and the part's place ("part") among a file's metadata.
FilmTags filmTagsOfFile(const std::vector<std::pair<std::string, std::string>>& tags, std::string& part);
