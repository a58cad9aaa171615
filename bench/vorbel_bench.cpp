// Frame benchmark: starts like the demo (settings, window, scene) without music or input, renders
// frames at fixed demo times with the GPU drained after every pass, and prints one table of
// median and 90th-percentile times per frame step, against a floor: the same scene drawn once
// with a trivial unlit program into the same multisampled target and resolved.
//
//   vorbel-bench FRAMES [SETTINGS_FILE] [--scene FILE] [--gltf-scene N|NAME]
//                [--animation NAME|N|all] [--variant NAME] [--shot T out.png]...
//                [--big-scene] [--no-culling] [--no-depth-prepass]
// --gltf-scene, --animation and --variant choose as the demo's --scene, --animation and --variant
// do (--scene names the file here). --big-scene writes a generated scene of a million triangles
// (bench/big_scene.h) to the temporary folder, reports its load time and peak memory, and times
// FRAMES frames through a camera that sees all of it and two that see a tenth of it.
// --no-culling draws everything in every view, to compare. --no-parts leaves out the lit pass's
// overdraw and part costs, which follow the frames otherwise.
#include <GL/glew.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "app/data_paths.h"
#include "app/demo_timeline.h"
#include "app/frame_clock.h"
#include "app/frame_loop.h"
#include "app/settings.h"
#include "big_scene.h"
#include "platform/frame_timer.h"
#include "render/draw_list.h"
#include "render/environment.h"
#include "render/gl_object.h"
#include "render/hdr_image.h"
#include "render/overdraw_count.h"
#include "render/shader.h"
#include "render/shadow_faces.h"
#include "render/view_culling.h"
#include "render/lit_pass.h"
#include "scene/animation.h"
#include "scene/scene.h"

namespace {

struct Shot {
  float time = 0.0f;
  std::string path;
};

struct Options {
  int frames = 0;
  std::string settingsPath;  // empty: looked up as the demo does
  std::string scenePath;     // empty: the settings' scene
  SceneRequest choose;       // the file's scene, clips and variant
  std::vector<Shot> shots;
  bool bigScene = false;
  bool culling = true;
  bool depthPrepass = true;
  bool parts = true;  // the lit pass's overdraw and part costs after the frames
  std::string alternate;  // a switch of RenderFlags whose frames are timed both ways, in turns
};

// The switches --alternate takes: each is off only to compare, with the same picture either way.
const std::map<std::string, bool RenderFlags::*> alternateSwitches = {
    {"culling", &RenderFlags::culling},
    {"depthPrepass", &RenderFlags::depthPrepass},
    {"nearToFar", &RenderFlags::nearToFar},
    {"shadowFaceDraws", &RenderFlags::shadowFaceDraws},
    {"poolFromWaterView", &RenderFlags::poolFromWaterView},
    {"staticShadowCache", &RenderFlags::staticShadowCache}};

const char* usage =
    "usage: vorbel-bench FRAMES [SETTINGS_FILE] [--scene FILE] [--gltf-scene N|NAME]\n"
    "                    [--animation NAME|N|all] [--variant NAME] [--shot T out.png]...\n"
    "                    [--big-scene] [--no-culling] [--no-depth-prepass] [--no-parts]\n"
    "                    [--alternate culling|depthPrepass|nearToFar|shadowFaceDraws|poolFromWaterView|\n"
    "                                staticShadowCache]";

bool parseArguments(int argc, char** argv, Options& options) {
  bool haveFrames = false;
  bool haveSettings = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    char* end = nullptr;
    if (arg == "--shot") {
      if (i + 2 >= argc) return false;
      Shot shot;
      shot.time = std::strtof(argv[i + 1], &end);
      if (end == argv[i + 1] || *end != '\0' || shot.time < 0.0f) return false;
      shot.path = argv[i + 2];
      options.shots.push_back(shot);
      i += 2;
    } else if (arg == "--big-scene") {
      options.bigScene = true;
    } else if (arg == "--no-culling") {
      options.culling = false;
    } else if (arg == "--no-depth-prepass") {
      options.depthPrepass = false;
    } else if (arg == "--no-parts") {
      options.parts = false;
    } else if (arg == "--alternate") {
      if (i + 1 >= argc || alternateSwitches.count(argv[i + 1]) == 0) return false;
      options.alternate = argv[++i];
    } else if (arg == "--scene") {
      if (i + 1 >= argc) return false;
      options.scenePath = argv[++i];
    } else if (arg == "--gltf-scene" || arg == "--animation" || arg == "--variant") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return false;
      std::string value = argv[++i];
      (arg == "--gltf-scene" ? options.choose.scene
       : arg == "--animation" ? options.choose.animation
                              : options.choose.variant) = value;
    } else if (!haveFrames) {
      long n = std::strtol(arg.c_str(), &end, 10);
      if (end == arg.c_str() || *end != '\0' || n < 0) return false;
      options.frames = static_cast<int>(n);
      haveFrames = true;
    } else if (!haveSettings) {
      options.settingsPath = arg;
      haveSettings = true;
    } else {
      return false;
    }
  }
  return haveFrames;
}

using Clock = std::chrono::steady_clock;

// Processor time of the whole process (the software rasteriser's threads included), ms: on a
// shared machine it varies much less than the wall clock.
double processorMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct Sample {
  double wall = 0.0;
  double cpu = 0.0;
};

// Runs `work` and waits for the GPU to finish it.
Sample timed(const std::function<void()>& work) {
  Clock::time_point start = Clock::now();
  double cpuStart = processorMs();
  work();
  glFinish();
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
          processorMs() - cpuStart};
}

// Start-up work on the image light: the demo's own environment when it has one, else a made-up
// 2048 x 1024 image (a sky gradient with a few bright spots), prepared once.
EnvironmentTimings environmentTimings(const Scene& scene, int& width, int& height) {
  if (scene.environment) {
    HdrImage probe;
    std::string error;
    readHdrImage(app.settings.environmentPath.empty() ? studioEnvironmentPath
                                                      : app.settings.environmentPath,
                 probe, error);
    width = probe.width;
    height = probe.height;
    return scene.environment->timings;
  }
  HdrImage image;
  image.width = width = 2048;
  image.height = height = 1024;
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* p = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      float up = 1.0f - static_cast<float>(y) / static_cast<float>(height);
      p[0] = 0.02f + 0.1f * up;
      p[1] = 0.03f + 0.15f * up;
      p[2] = 0.05f + 0.3f * up;
      if ((x * 7919 + y * 104729) % 4099 == 0) p[0] = p[1] = p[2] = 50.0f;
    }
  }
  return prepareEnvironment(image, 0.0f)->timings;
}

// The floor's program: position only, one flat colour.
unsigned int buildFlatProgram() {
  const char* vertex = R"(#version 430 core
layout(location = 0) in vec3 aPos;
uniform mat4 viewProjMatrix;
uniform mat4 modelMatrix;
void main() { gl_Position = viewProjMatrix * modelMatrix * vec4(aPos, 1.0); })";
  const char* fragment = R"(#version 430 core
out vec4 fragColor;
void main() { fragColor = vec4(0.6, 0.6, 0.6, 1.0); })";
  unsigned int program = glCreateProgram();
  for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
    unsigned int shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  return program;
}

// The floor's own multisampled target: the window's size and the default sample count, whatever
// the preset and the scale, so that floors of every preset measure the same work.
struct FloorTarget {
  GlFramebuffer framebuffer;
  GlRenderbuffer color;
  GlRenderbuffer depth;
  int samples = 0;
};
FloorTarget floorTarget;

void createFloorTarget() {
  GLint deviceMax = 0, colorMax = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &deviceMax);
  glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colorMax);
  floorTarget.samples = clampSampleCount(Settings{}.msaaSamples, std::min(deviceMax, colorMax));
  int w = app.settings.windowWidth, h = app.settings.windowHeight;
  floorTarget.framebuffer = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, floorTarget.framebuffer);
  floorTarget.color = GlRenderbuffer::create();
  glBindRenderbuffer(GL_RENDERBUFFER, floorTarget.color);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, floorTarget.samples, GL_RGBA16F, w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, floorTarget.color);
  floorTarget.depth = GlRenderbuffer::create();
  glBindRenderbuffer(GL_RENDERBUFFER, floorTarget.depth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, floorTarget.samples, GL_DEPTH24_STENCIL8, w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            floorTarget.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    std::cout << "ERROR: the floor's target is not complete" << std::endl;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The scene's meshes (and the pool) drawn unlit into the floor's multisampled target, then
// resolved into the window.
void drawFloor(unsigned int program) {
  Scene& scene = *app.scene;
  int w = app.settings.windowWidth, h = app.settings.windowHeight;
  glViewport(0, 0, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, floorTarget.framebuffer);
  glEnable(GL_DEPTH_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(program);
  glUniformMatrix4fv(glGetUniformLocation(program, "viewProjMatrix"), 1, GL_FALSE,
                     &activeCamera().viewProjection()[0][0]);
  scene.drawSceneGeometry(program);
  if (scene.pool) {
    glUseProgram(program);
    scene.pool->drawGeometryOnly(program);
  }
  glUseProgram(0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, floorTarget.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

struct Row {
  const char* name;
  std::vector<void (*)()> steps;
  std::vector<Sample> samples;
};

// Nearest-rank percentile of one field of the samples.
double percentile(const std::vector<Sample>& samples, double p, double Sample::*field) {
  if (samples.empty()) return 0.0;
  std::vector<double> v;
  for (const Sample& s : samples) v.push_back(s.*field);
  std::sort(v.begin(), v.end());
  std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(v.size()) + 0.999999);
  return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// The frame at demo time `time`, every step with the GPU drained, into `rows`.
Sample renderFrame(float time, std::vector<Row>& rows) {
  app.demoTime = time;
  app.deltaTime = 0.0f;
  setTimerSeconds(time);
  drawCounts = DrawCounts{};
  Sample total;
  for (Row& row : rows) {
    Sample ms = timed([&] {
      for (auto step : row.steps) step();
    });
    row.samples.push_back(ms);
    total.wall += ms.wall;
    total.cpu += ms.cpu;
  }
  return total;
}

// The per-frame work of ordering 1,000 blended primitives (100 meshes of 10 panes, scattered
// over 100 m), collected and sorted far to near from an eye that moves every frame: processor
// time only, no GL.
std::vector<Sample> blendedSortTimes(int frames) {
  std::vector<SceneNode> nodes(100);
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    Mesh mesh;
    for (int p = 0; p < 10; ++p) {
      MeshPrimitive primitive;
      primitive.indexCount = 6;
      primitive.material.alphaMode = AlphaMode::Blend;
      primitive.centre = glm::vec3(static_cast<float>(p), 0.0f, 0.0f);
      mesh.primitives.push_back(primitive);
    }
    float a = static_cast<float>(n) * 2.39996f;  // golden-angle spiral
    nodes[n].modelMatrix[3] = glm::vec4(std::cos(a) * static_cast<float>(n) * 0.5f, 1.0f,
                                        std::sin(a) * static_cast<float>(n) * 0.5f, 1.0f);
    nodes[n].mesh = std::make_shared<Mesh>(std::move(mesh));
  }
  std::vector<DrawItem> items;
  std::vector<Sample> samples;
  for (int f = 0; f < std::max(frames, 20); ++f) {
    glm::vec3 eye(30.0f * std::cos(0.1f * static_cast<float>(f)), 10.0f,
                  30.0f * std::sin(0.1f * static_cast<float>(f)));
    samples.push_back(timed([&] {
      items.clear();
      collectDraws(nodes, DrawSet::Blended, items);
      sortBackToFront(items, eye);
    }));
  }
  return samples;
}

// The per-frame work of a skinned rig of 1,000 joints (40 chains of 25 under one root, every
// joint turned by its own rotation channel of one clip): the animation update with the joint
// matrices it ends with, and the joint matrices alone. Processor time only, no GL.
struct JointTimes {
  std::vector<Sample> animation;
  std::vector<Sample> jointMatrices;
};

JointTimes jointMatrixTimes(int frames) {
  constexpr int kChains = 40, kLength = 25;
  Scene scene;
  SceneNode root;
  root.gltfIndex = 0;
  Skin skin;
  skin.usable = true;
  AnimationClip clip;
  int next = 1;
  for (int c = 0; c < kChains; ++c) {
    SceneNode* parent = &root;
    for (int k = 0; k < kLength; ++k) {
      parent->children.emplace_back();
      SceneNode& joint = parent->children.back();
      joint.gltfIndex = next++;
      joint.translationMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.1f, 0.0f));
      skin.joints.push_back(joint.gltfIndex);
      skin.inverseBindMatrices.push_back(glm::mat4(1.0f));
      ClipChannel channel;
      channel.targetNode = joint.gltfIndex;
      channel.times = {0.0f, 1.0f};
      channel.endTime = 1.0f;
      channel.rotations = std::vector<glm::quat>{
          glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::angleAxis(0.3f, glm::vec3(0.0f, 0.0f, 1.0f))};
      clip.channels.push_back(channel);
      parent = &joint;
    }
  }
  skin.jointMatrices.assign(skin.joints.size(), glm::mat4(1.0f));
  scene.nodes.push_back(std::move(root));
  scene.skins.push_back(std::move(skin));
  scene.animationClips.emplace(1, std::move(clip));
  JointTimes times;
  for (int f = 0; f < std::max(frames, 20); ++f) {
    float t = static_cast<float>(f % 20) / 20.0f;
    times.animation.push_back(timed([&] { updateAnimations(scene, t); }));
    times.jointMatrices.push_back(timed([&] { updateDeformations(scene); }));
  }
  return times;
}

bool writeShot(const std::string& path) {
  int w = app.settings.windowWidth, h = app.settings.windowHeight;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(app.window != nullptr ? GL_BACK : GL_FRONT);  // an off-screen pbuffer has one buffer
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  stbi_flip_vertically_on_write(1);
  return stbi_write_png(path.c_str(), w, h, 3, pixels.data(), w * 3) != 0;
}


// Peak resident memory of the process so far (VmHWM), in MB; 0 where /proc does not say.
double peakMemoryMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0.0;
}

// Frame and floor times of one camera placement.
struct Measured {
  std::vector<Sample> frames;
  std::vector<Sample> floors;
  DrawCounts draws;  // of the last timed frame
};

Measured measureFrames(int frames, float step, std::vector<Row>& rows, unsigned int flatProgram) {
  Measured m;
  for (int k = 1; k <= frames; ++k) {
    m.frames.push_back(renderFrame(step * static_cast<float>(k), rows));
    m.draws = drawCounts;
    m.floors.push_back(timed([&] { drawFloor(flatProgram); }));
  }
  return m;
}

// Whole frames with a switch on and off in turns at each of the timed demo times (which goes
// first alternates), each against a floor of its own: a change of load on the machine falls on
// both alike, which separate runs cannot promise.
void benchAlternate(const std::string& name, int frames, float step, std::vector<Row> rows,
                    unsigned int flatProgram) {
  bool& flag = app.flags.*alternateSwitches.at(name);
  bool kept = flag;
  // [0] off, [1] on; wall-clock and processor time, each over its own floor.
  std::vector<double> frame[2], frameCpu[2], saved, savedCpu;
  std::vector<std::vector<double>> rowCpu[2];
  rowCpu[0].resize(rows.size());
  rowCpu[1].resize(rows.size());
  for (int k = 1; k <= frames; ++k) {
    double wall[2] = {0.0, 0.0}, cpu[2] = {0.0, 0.0};
    for (int turn = 0; turn < 2; ++turn) {
      flag = (turn + k) % 2 == 0;
      int i = flag ? 1 : 0;
      Sample f = renderFrame(step * static_cast<float>(k), rows);
      Sample floor = timed([&] { drawFloor(flatProgram); });
      wall[i] = floor.wall > 0.0 ? f.wall / floor.wall : 0.0;
      cpu[i] = floor.cpu > 0.0 ? f.cpu / floor.cpu : 0.0;
      frame[i].push_back(wall[i]);
      frameCpu[i].push_back(cpu[i]);
      for (std::size_t r = 0; r < rows.size(); ++r)
        rowCpu[i][r].push_back(floor.cpu > 0.0 ? rows[r].samples.back().cpu / floor.cpu : 0.0);
    }
    saved.push_back(wall[0] - wall[1]);
    savedCpu.push_back(cpu[0] - cpu[1]);
  }
  flag = kept;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  std::printf("\nframe / floor with %s on and off in turns (median; the median of the differences at "
              "each time):\n", name.c_str());
  std::printf("  wall clock        on %.2f, off %.2f (%.2f)\n", median(frame[1]), median(frame[0]),
              median(saved));
  std::printf("  processor time    on %.2f, off %.2f (%.2f)\n", median(frameCpu[1]),
              median(frameCpu[0]), median(savedCpu));
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (median(rowCpu[1][r]) >= 0.05 || median(rowCpu[0][r]) >= 0.05)
      std::printf("  %-22s  on %.2f, off %.2f (processor time)\n", rows[r].name,
                  median(rowCpu[1][r]), median(rowCpu[0][r]));
}

void printTable(const std::vector<Row>& rows, const Measured& m, int rendered) {
  double floorMedian = percentile(m.floors, 0.5, &Sample::wall);
  double floorCpu = percentile(m.floors, 0.5, &Sample::cpu);
  std::printf("%-22s %10s %10s %9s %10s %9s\n", "step", "median ms", "p90 ms", "x floor",
              "cpu ms", "x floor");
  auto print = [&](const char* name, const std::vector<Sample>& samples) {
    double median = percentile(samples, 0.5, &Sample::wall);
    double cpu = percentile(samples, 0.5, &Sample::cpu);
    std::printf("%-22s %10.2f %10.2f %9.2f %10.2f %9.2f\n", name, median,
                percentile(samples, 0.9, &Sample::wall),
                floorMedian > 0.0 ? median / floorMedian : 0.0, cpu,
                floorCpu > 0.0 ? cpu / floorCpu : 0.0);
  };
  for (const Row& row : rows) {
    print(row.name, row.samples);
    if (std::string(row.name) == "shadows" && rendered > 0) {
      std::vector<Sample> perMap;
      for (const Sample& ms : row.samples) perMap.push_back({ms.wall / rendered, ms.cpu / rendered});
      print("  per shadow cube map", perMap);
    }
  }
  print("frame", m.frames);
  print("floor", m.floors);
}

double frameOverFloor(const Measured& m, double Sample::*field) {
  double floor = percentile(m.floors, 0.5, field);
  return floor > 0.0 ? percentile(m.frames, 0.5, field) / floor : 0.0;
}

// The big scene's two cameras, looking straight down at all of the field, then at a tenth of it;
// a shot's file name gets the camera's name before its extension.
void benchBigScene(int frames, const std::vector<Row>& rowTemplate, unsigned int flatProgram,
                   int rendered, const std::vector<Shot>& shots) {
  Scene& scene = *app.scene;
  float aspect = static_cast<float>(app.settings.windowWidth) /
                 static_cast<float>(app.settings.windowHeight);
  struct View {
    const char* name;
    float area;
    bool closer;
    const char* tag;
    Measured measured;
  } views[] = {{"over the whole field", 1.0f, false, "whole", {}},
               {"as high, a tenth of the field in view", 0.1f, false, "tenth", {}},
               {"closer, a tenth of the field filling the view", 0.1f, true, "closer", {}}};
  for (View& v : views) {
    BigSceneView placed = bigSceneView(v.area, v.closer, aspect);
    // The file has no camera: the one that stands in is no node's, so nothing moves it.
    scene.camera->updateFromView(placed.view);
    scene.camera->projection = placed.projection;
    std::vector<Row> rows = rowTemplate;
    std::vector<Row> warmUp = rowTemplate;
    renderFrame(1.0f / 30.0f, warmUp);
    v.measured = measureFrames(frames, 1.0f / 30.0f, rows, flatProgram);
    std::printf("\nbig scene, camera %s (eye at %.0f, %.0f, %.0f):\n", v.name, placed.eye.x,
                placed.eye.y, placed.eye.z);
    printTable(rows, v.measured, rendered);
    std::printf("draws per frame: %llu issued, %llu culled\n",
                static_cast<unsigned long long>(v.measured.draws.issued),
                static_cast<unsigned long long>(v.measured.draws.culled));
    if (!shots.empty()) {
      std::vector<Row> shotRows = rowTemplate;
      renderFrame(1.0f / 30.0f, shotRows);  // over the floor the timing left in the window
    }
    for (const Shot& shot : shots) {
      std::filesystem::path path(shot.path);
      path.replace_filename(path.stem().string() + "-" + v.tag + path.extension().string());
      if (writeShot(path.string())) std::cout << "shot: " << path.string() << std::endl;
      else std::cout << "ERROR: could not write " << path.string() << std::endl;
    }
  }
  double whole = percentile(views[0].measured.frames, 0.5, &Sample::wall);
  double wholeCpu = percentile(views[0].measured.frames, 0.5, &Sample::cpu);
  std::printf("\nbig scene frame, whole field: %.1f ms (%.2f x floor)\n", whole,
              frameOverFloor(views[0].measured, &Sample::wall));
  for (int k = 1; k < 3; ++k) {
    double ms = percentile(views[k].measured.frames, 0.5, &Sample::wall);
    double cpu = percentile(views[k].measured.frames, 0.5, &Sample::cpu);
    std::printf("big scene frame, %s: %.1f ms (%.2f x floor), %.2f of the whole field's "
                "(processor time %.2f)\n",
                views[k].name, ms, frameOverFloor(views[k].measured, &Sample::wall),
                whole > 0.0 ? ms / whole : 0.0, wholeCpu > 0.0 ? cpu / wholeCpu : 0.0);
  }
  std::printf("peak memory after the frames: %.0f MB\n", peakMemoryMb());
}

// The lit pass taken apart at a few demo times: how many fragments its opaque draws shade per
// covered pixel, and what each part of its shading costs, timed as the lit pass built without
// that part (the bench_parts.glsl switches) against the whole, in turns so that a change of load
// on the machine falls on all of them alike.
struct LitPart {
  const char* name;
  const char* defines;
  std::unique_ptr<Shader> pbr, pool;
  std::vector<double> floors;  // the lit pass's time at each demo time, in floors
};

void benchLitParts(int times, float length, const std::vector<Row>& rowTemplate,
                   unsigned int flatProgram) {
  Scene& scene = *app.scene;
  std::string imageLight = scene.environment ? imageLightDefine : "";
  std::vector<LitPart> parts;
  struct Choice {
    const char* name;
    const char* defines;
  };
  for (Choice c : {Choice{"whole lit pass", ""},
                   Choice{"point-light shadow taps", "#define BENCH_NO_SHADOW_TAPS\n"},
                   Choice{"point lights", "#define BENCH_NO_POINT_LIGHTS\n"},
                   Choice{"spot light", "#define BENCH_NO_PROJECTED_LIGHTS\n"},
                   Choice{"image light", "#define BENCH_NO_IMAGE_LIGHT\n"},
                   Choice{"material maps", "#define BENCH_NO_MATERIAL_MAPS\n"},
                   Choice{"all shading but the pool", "#define BENCH_UNLIT\n"},
                   // Negative: what reading a packed occlusion once saves.
                   Choice{"packed occlusion's one read", "#define BENCH_OCCLUSION_APART\n"},
                   Choice{"hidden fragments' early stop", "#define BENCH_NO_HIDDEN_SKIP\n"}}) {
    LitPart part{c.name, c.defines, nullptr, nullptr, {}};
    part.pbr = std::make_unique<Shader>("assets/shader/texture.vert",
                                        "assets/shader/texture_pbr.frag", nullptr,
                                        imageLight + c.defines);
    if (scene.pool)
      part.pool = std::make_unique<Shader>("assets/shader/texture.vert", "assets/shader/pool.frag",
                                           nullptr, imageLight + c.defines);
    parts.push_back(std::move(part));
  }
  Shader counting("assets/shader/texture.vert", "assets/shader/depth_only.frag", nullptr,
                  "#define COUNT_FRAGMENTS\n");
  // Everything the lit pass reads: the steps before it in the frame.
  std::vector<Row> before;
  for (const Row& row : rowTemplate) {
    if (std::string(row.name) == "lit pass") break;
    before.push_back(row);
  }
  auto litWith = [&](LitPart& part) {
    std::swap(scene.pbrShader, part.pbr);
    if (part.pool) std::swap(scene.pool->program, part.pool);
    Sample ms = timed(stepLitScene);
    std::swap(scene.pbrShader, part.pbr);
    if (part.pool) std::swap(scene.pool->program, part.pool);
    return ms;
  };
  std::vector<double> waterWith, waterWithout, litNearFirst, litGrouped, shadowsByFace,
      shadowsLayered, poolFromView, poolLit;
  std::printf("\nlit pass overdraw (opaque draws, fragments per covered pixel):\n");
  std::printf("%8s %9s %14s %16s %14s\n", "time s", "covered", "depth test off",
              "as drawn (less)", "after pre-pass");
  OverdrawCount sum;
  for (int k = 0; k < times; ++k) {
    float time = length > 0.0f ? length * (static_cast<float>(k) + 0.5f) / static_cast<float>(times)
                               : static_cast<float>(k) / 30.0f;
    std::vector<Row> rows = before;
    renderFrame(time, rows);
    int w = app.settings.windowWidth, h = app.settings.windowHeight;
    OverdrawCount c = countLitOverdraw(counting, w, h);
    std::printf("%8.1f %8.0f%% %14.2f %16.2f %14.2f\n", time,
                100.0 * static_cast<double>(c.covered) / static_cast<double>(c.pixels),
                c.per(c.rasterised), c.per(c.shaded), c.per(c.afterPrepass));
    sum.pixels += c.pixels;
    sum.covered += c.covered;
    sum.rasterised += c.rasterised;
    sum.shaded += c.shaded;
    sum.afterPrepass += c.afterPrepass;
    // The first time builds every variant's programs before any is timed.
    if (k == 0)
      for (LitPart& part : parts) litWith(part);
    double floor = timed([&] { drawFloor(flatProgram); }).wall;
    // Two turns, the second in the opposite order; each part keeps its quicker time.
    std::vector<double> best(parts.size(), 1e30);
    for (int turn = 0; turn < 2; ++turn) {
      for (std::size_t n = 0; n < parts.size(); ++n) {
        std::size_t i = (n + static_cast<std::size_t>(k)) % parts.size();
        if (turn == 1) i = parts.size() - 1 - i;
        best[i] = std::min(best[i], litWith(parts[i]).wall);
      }
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
      parts[i].floors.push_back(floor > 0.0 ? best[i] / floor : 0.0);
    // A step with one of the comparison switches on and off, in turns as well; each keeps its
    // quicker time, in floors.
    auto bothWays = [&](bool& flag, void (*step)(), std::vector<double>& on, std::vector<double>& off) {
      bool kept = flag;
      double onMs = 1e30, offMs = 1e30;
      for (int turn = 0; turn < 4; ++turn) {
        flag = (turn + k) % 2 == 0;
        double ms = timed(step).wall;
        double& slot = flag ? onMs : offMs;
        slot = std::min(slot, ms);
      }
      flag = kept;
      if (floor > 0.0) {
        on.push_back(onMs / floor);
        off.push_back(offMs / floor);
      }
    };
    bothWays(app.flags.depthPrepass, stepWaterTextures, waterWith, waterWithout);
    bothWays(app.flags.nearToFar, stepLitScene, litNearFirst, litGrouped);
    bothWays(app.flags.shadowFaceDraws, stepShadows, shadowsByFace, shadowsLayered);
    bothWays(app.flags.poolFromWaterView, stepLitScene, poolFromView, poolLit);
  }
  std::printf("%8s %8.0f%% %14.2f %16.2f %14.2f\n", "all",
              100.0 * static_cast<double>(sum.covered) / static_cast<double>(std::max<std::uint64_t>(sum.pixels, 1)),
              sum.per(sum.rasterised), sum.per(sum.shaded), sum.per(sum.afterPrepass));

  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
  };
  double whole = median(parts[0].floors);
  std::printf("\nlit pass parts at %d demo times (median, x floor; cost = whole - without it):\n",
              times);
  std::printf("%-26s %12s %9s %9s\n", "part left out", "lit pass", "cost", "share");
  std::printf("%-26s %12.2f\n", parts[0].name, whole);
  for (std::size_t n = 1; n < parts.size(); ++n) {
    std::vector<double> saved;
    for (std::size_t k = 0; k < parts[n].floors.size(); ++k)
      saved.push_back(parts[0].floors[k] - parts[n].floors[k]);
    double cost = median(saved);
    std::printf("%-26s %12.2f %9.2f %8.0f%%\n", parts[n].name, median(parts[n].floors), cost,
                whole > 0.0 ? 100.0 * cost / whole : 0.0);
  }
  std::printf("water textures (x floor, median): %.2f with their depth pre-pass, %.2f without\n",
              median(waterWith), median(waterWithout));
  std::printf("lit pass (x floor, median): %.2f with its opaque draws near to far, %.2f grouped by "
              "program\n", median(litNearFirst), median(litGrouped));
  std::printf("point-light shadows (x floor, median): %.2f face by face, %.2f through the geometry "
              "stage\n", median(shadowsByFace), median(shadowsLayered));
  std::printf("lit pass (x floor, median): %.2f with the basin under the water from the water's "
              "view, %.2f lit again\n", median(poolFromView), median(poolLit));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseArguments(argc, argv, options)) {
    std::cout << usage << std::endl;
    return 2;
  }
  locateDataFolder();
  if (!readRunSettings(options.settingsPath, app.settings)) {
    std::cout << "ERROR: Failed to load '" << settingsFileFor(options.settingsPath) << "'"
              << std::endl;
    return 1;
  }
  if (!options.scenePath.empty()) app.settings.scenePath = options.scenePath;
  if (options.bigScene) {
    std::string folder = (std::filesystem::temp_directory_path() / "vorbel-big-scene").string();
    Clock::time_point start = Clock::now();
    bool generated = false;
    std::string error;
    std::string path = writeBigScene(folder, generated, error);
    if (path.empty()) {
      std::cout << "ERROR: " << error << std::endl;
      return 1;
    }
    std::printf("big scene: %d nodes, %d meshes, %d triangles, %d textures of %d x %d; %s %s "
                "(%.1f s)\n",
                BigSceneLayout::nodes, BigSceneLayout::meshes, BigSceneLayout::triangles,
                BigSceneLayout::textures, BigSceneLayout::textureSide, BigSceneLayout::textureSide,
                generated ? "written to" : "found in", folder.c_str(),
                std::chrono::duration<double>(Clock::now() - start).count());
    app.settings.scenePath = path;
    app.sceneRequest = SceneRequest{};
  } else {
    app.sceneRequest = options.choose;
  }
  app.flags.culling = options.culling;
  app.flags.depthPrepass = options.depthPrepass;
  if (!chooseFromSceneFile()) return 2;
  // A window under an X server, an off-screen context without one.
  if (!openContext()) return 1;
  loadText();
  Clock::time_point loadStart = Clock::now();
  loadDemoScene();
  double loadSeconds = std::chrono::duration<double>(Clock::now() - loadStart).count();
  double loadPeak = peakMemoryMb();
  createRenderTargets();
  createFloorTarget();
  startClock();
  Scene& scene = *app.scene;
  LoadedPose loaded;
  loaded.capture(scene);
  unsigned int flatProgram = buildFlatProgram();
  std::printf("scene load: %.2f s (image light included); peak memory %.0f MB\n", loadSeconds,
              loadPeak);
  std::fflush(stdout);

  std::vector<Row> rows = {
      {"animation", {stepAnimation}, {}},
      {"shadows", {stepShadows}, {}},
      {"spot and sun shadows", {stepProjectedShadows}, {}},
      {"occlusion", {stepAmbientOcclusion}, {}},
      {"water textures", {stepWaterTextures}, {}},
      {"back normals", {stepBackNormals}, {}},
      {"lit pass", {stepLitScene}, {}},
      {"sky", {stepSky}, {}},
      {"water", {stepWater}, {}},
      {"blended", {stepBlendedBehindGlass}, {}},
      {"copy", {stepCopyScene}, {}},
      {"refraction", {stepRefraction}, {}},
      {"transmission", {stepTransmission}, {}},
      {"blended over glass", {stepBlendedOverGlass}, {}},
      {"resolve", {stepResolve}, {}},
      {"bloom", {stepBloom}, {}},
      {"tone map", {stepToneMap}, {}},
      {"overlays", {stepDebugQuads, stepHud, stepEndOverlays}, {}},
  };

  // The first frame (demo time 0) renders every light's shadow map, as in the demo, and warms up
  // the shader compiler; it is not counted.
  std::vector<Row> warmUp = rows;
  renderFrame(0.0f, warmUp);
  timed([&] { drawFloor(flatProgram); });

  int lights = static_cast<int>(scene.lights.size());
  ShadowLightRange due = dueShadowLights(lights, 1.0f, app.flags.shadowMode);
  int rendered = due.end - due.first;
  if (options.bigScene) {
    std::printf("vorbel-bench: %d frames per camera, %dx%d, %dx MSAA, shadow maps %d, %d lights "
                "(%d re-rendered per frame), culling %s\n",
                options.frames, app.settings.windowWidth, app.settings.windowHeight,
                app.settings.msaaSamples, app.settings.shadowMapSize, lights, rendered,
                app.flags.culling ? "on" : "off");
    if (options.frames > 0) benchBigScene(options.frames, rows, flatProgram, rendered, options.shots);
    std::fflush(stdout);
    floorTarget = FloorTarget{};
    closeWindow();
    return 0;
  }

  // Timed frames spread evenly over the animation (or 1/30 s apart when nothing is animated).
  float length = animationLength(scene);
  float step = options.frames > 0 && length > 0.0f ? length / static_cast<float>(options.frames)
                                                   : 1.0f / 30.0f;
  Measured measured = measureFrames(options.frames, step, rows, flatProgram);
  if (!options.alternate.empty()) benchAlternate(options.alternate, options.frames, step, rows, flatProgram);

  for (const Shot& shot : options.shots) {
    loaded.restore(scene);
    replayAnimations(scene, shot.time);
    std::vector<Row> shotRows = rows;
    renderFrame(shot.time, shotRows);
    if (writeShot(shot.path)) {
      std::cout << "shot at " << shot.time << " s: " << shot.path << std::endl;
    } else {
      std::cout << "ERROR: could not write " << shot.path << std::endl;
    }
  }

  if (options.frames > 0) {
    std::printf("vorbel-bench: %d frames, %dx%d, %dx MSAA, shadow maps %d, %d lights (%d re-rendered "
                "per frame)\n",
                options.frames, app.settings.windowWidth, app.settings.windowHeight,
                app.settings.msaaSamples, app.settings.shadowMapSize, lights, rendered);
    std::printf("preset %s: frame %dx%d (scale %.3g), %s shadows, occlusion %d samples, water "
                "views x %.3g, bloom %s; the floor at %dx%d, %dx MSAA\n",
                app.settings.renderPreset.c_str(), frameWidth(), frameHeight(), app.renderScale,
                app.settings.shadowSamples > 1 ? "soft" : "hard", app.settings.ssaoSampleSize,
                app.settings.waterViewScale, app.settings.bloom ? "on" : "off",
                app.settings.windowWidth, app.settings.windowHeight, floorTarget.samples);
    printTable(rows, measured, rendered);
    int envWidth = 0, envHeight = 0;
    EnvironmentTimings env = environmentTimings(scene, envWidth, envHeight);
    std::printf("environment start-up for %d x %d, ms: read %.0f, cube %.0f, specular %.0f, "
                "irradiance %.0f, table %.0f; total %.0f\n",
                envWidth, envHeight, env.read, env.cube, env.specular, env.irradiance, env.table,
                env.read + env.cube + env.specular + env.irradiance + env.table);
    std::printf("frame / floor: %.2f (processor time: %.2f)\n",
                frameOverFloor(measured, &Sample::wall), frameOverFloor(measured, &Sample::cpu));
    std::printf("draws per frame: %llu issued, %llu culled (culling %s)\n",
                static_cast<unsigned long long>(measured.draws.issued),
                static_cast<unsigned long long>(measured.draws.culled),
                app.flags.culling ? "on" : "off");
    std::vector<Sample> sortTimes = blendedSortTimes(options.frames);
    std::printf("blended sort, 1000 primitives: median %.3f ms, p90 %.3f ms, cpu %.3f ms\n",
                percentile(sortTimes, 0.5, &Sample::wall), percentile(sortTimes, 0.9, &Sample::wall),
                percentile(sortTimes, 0.5, &Sample::cpu));
    JointTimes joints = jointMatrixTimes(options.frames);
    std::printf("joint matrices, 1000 joints: median %.3f ms, cpu %.3f ms; with the animation "
                "update of 1000 channels: median %.3f ms, cpu %.3f ms\n",
                percentile(joints.jointMatrices, 0.5, &Sample::wall),
                percentile(joints.jointMatrices, 0.5, &Sample::cpu),
                percentile(joints.animation, 0.5, &Sample::wall),
                percentile(joints.animation, 0.5, &Sample::cpu));
    std::fflush(stdout);
    if (options.parts) benchLitParts(std::min(options.frames, 8), length, rows, flatProgram);
  }
  floorTarget = FloorTarget{};
  closeWindow();
  return 0;
}
