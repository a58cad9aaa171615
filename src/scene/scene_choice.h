#pragma once
// Which of a file's scenes, animation clips and material variants are shown: what the command
// line asks for, what the file offers and the choice made from both. Nothing here touches GL.

#include <string>
#include <vector>

// What the command line asks for; an empty text leaves the choice to the file.
struct SceneRequest {
  std::string scene;      // "--scene N|NAME"
  std::string animation;  // "--animation NAME|N|all"
  std::string variant;    // "--variant NAME"
};

// The names a file gives its scenes, animations and KHR_materials_variants variants, in file
// order (an unnamed one has an empty name).
struct GltfNames {
  std::vector<std::string> scenes;
  std::vector<std::string> animations;
  std::vector<std::string> variants;
};

enum class ClipChoice { Default, One, All };

// What the scene build shows. Indices are the file's; the build range-checks them again.
struct SceneChoice {
  int scene = -1;  // -1: the file's `scene`, else its first
  ClipChoice clips = ClipChoice::Default;  // Default: one clip per animated node, the file's first
  int clip = -1;                          // the animation played with ClipChoice::One
  int variant = -1;                       // -1: every primitive's own material
};

// The names in the JSON of the .gltf or .glb at `path` (told apart by the "glTF" magic); only the
// JSON is read. False when the file cannot be read or its JSON does not parse.
bool readGltfNames(const std::string& path, GltfNames& names);
// The same from JSON text.
bool parseGltfNames(const std::string& json, GltfNames& names);

// Resolves `request` against `names`. A request the file cannot meet gives false and `error`,
// one line listing what the file has, e.g.
//   the file has no scene "Foo"; it has: 0 "Main", 1 "Alt"
bool resolveSceneChoice(const GltfNames& names, const SceneRequest& request, SceneChoice& choice,
                        std::string& error);

// "0 "Main", 1 "Alt"" or "none": the list an error line and --help show.
std::string listNames(const std::vector<std::string>& names, bool withIndices = true);
