#pragma once

#include <string>

// `vorbel --join FILM`: checks that every part of FILM lies beside it, complete and made with
// the same settings, copies their video into FILM without re-encoding and encodes the music once
// for the whole film. Returns 0 when the film is written, 1 (after naming each part that is
// missing, unfinished or different) when it is not.
int runJoin(const std::string& filmPath);
