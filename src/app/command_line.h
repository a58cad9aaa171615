#pragma once

#include <string>

#include "scene/scene_choice.h"

// What `vorbel` was asked to do on its command line. Pure: no window, GL or file access.
struct CommandLine {
  std::string scenePath;                          // empty: the settings' scene
  std::string settingsPath;                       // empty: looked up (app/data_paths.h)
  std::string recordPath;                         // empty: play the demo in real time
  int fps = 60;
  int width = 0;                                  // 0 x 0: the window size of the settings
  int height = 0;
  float from = 0.0f;                              // seconds of demo time
  float to = -1.0f;                               // below 0: the end of the demo
  int quality = 20;                               // x264 constant rate factor, 0 (lossless) to 51
  int segment = 0;                                // --segment K/N: K (1-based); 0: the whole film
  int segments = 0;                               // N
  std::string joinPath;                           // --join FILM: join its parts and exit
  SceneRequest choose;                            // --scene, --animation, --variant
  bool help = false;
  bool version = false;
};

enum class CommandLineStatus { Run, Help, Version, Error };

// Fills `out` from argv; on an error `error` says why (without the usage text).
CommandLineStatus parseCommandLine(int argc, const char* const* argv, CommandLine& out,
                                   std::string& error);

// Frames of a recording from `from` to `end` seconds at `fps`: frame k shows from + k / fps, and
// a frame at `end` itself is not recorded. --from and --to arrive as floats (21.6f is a hair
// above 21.6), so a thousandth of a frame is forgiven before rounding up.
long recordingFrameCount(double from, double end, int fps);

constexpr const char* vorbelVersion = VORBEL_VERSION;
constexpr const char* usageText =
    "usage: vorbel [SCENE] [--settings FILE] [--record FILE] [--fps N] [--size WxH]\n"
    "              [--from T] [--to T] [--quality CRF] [--segment K/N]\n"
    "              [--scene N|NAME] [--animation NAME|N|all] [--variant NAME]\n"
    "       vorbel --join FILE\n"
    "       vorbel --help | --version";
constexpr const char* helpText =
    "Plays the demo, or records it to an H.264/AAC video with --record.\n"
    "  SCENE            a .gltf or .glb scene instead of the settings' scene path\n"
    "  --settings FILE  settings file (default: assets/settings.ini here, else\n"
    "                   ~/.config/vorbel/settings.ini, else the installed defaults)\n"
    "  --record FILE    render every frame offline into FILE (.mp4) and exit\n"
    "  --fps N          frames per second of the recording (default 60)\n"
    "  --size WxH       size of the recording, even numbers (default: the window size)\n"
    "  --from T         first second of demo time to record (default 0)\n"
    "  --to T           last second (default: the end of the music or of the last animation)\n"
    "  --quality CRF    H.264 constant rate factor, 0 best to 51 worst (default 20)\n"
    "  --segment K/N    record only the K-th of N equal runs of frames, video only,\n"
    "                   into FILE's part K beside it (FILE.part-K-of-N.mp4)\n"
    "  --join FILE      check FILE's N parts, join them without re-encoding, add the\n"
    "                   music once for the whole film, write FILE and exit\n"
    "  --scene N|NAME   the file's scene to show, by index or name (default: the\n"
    "                   file's own choice, else its first)\n"
    "  --animation NAME|N|all\n"
    "                   the animation clip to play, by name or index, or all of them\n"
    "                   (default: one clip per animated node, the file's first); the\n"
    "                   HUD's frame line names the clips chosen\n"
    "  --variant NAME   the KHR_materials_variants variant whose materials are drawn\n"
    "                   (default: each primitive's own material)\n"
    "  --help           this text; with SCENE, also the scenes, clips and variants\n"
    "                   the file has\n"
    "  --version        the program's version and where its data was found";
