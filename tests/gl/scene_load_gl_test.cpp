/*
 * Exercises scene loading against a live GL context, from glTF data to texture objects, vertex
 * arrays, drawn pixels and log text. The texture tests build a tinygltf model in memory and hand
 * it to loadTextures directly; the others load files through Scene. Console output is captured
 * around the loads, because the warnings and how often they appear are part of what is checked.
 * The last test compares the GL names alive before and after a scene's lifetime, so whatever is
 * created in between has to be owned by that scene.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>
#include <stb_image_write.h>
#include <tiny_gltf.h>

#include "gl_context.h"
#include "render/shader.h"
#include "scene/mesh_import.h"
#include "scene/scene.h"
#include "app/frame_loop.h"
#include "deform_fixtures.h"
#include "scene/deform.h"
#include "render/environment.h"
#include "scene_fixtures.h"

namespace {

using fixture::json;

// Shader takes paths rather than source text, so the two sources go to files first. The strings
// stay in scope until the constructor returns, which keeps the c_str pointers valid.
Shader flatShader() {
  std::string vs = fixture::writeFile("flat.vert", gltest::flatVertexSource);
  std::string fs = fixture::writeFile("flat.frag", gltest::flatFragmentSource);
  return Shader(vs.c_str(), fs.c_str());
}

// The zero start value is what the caller gets if GL rejects the query, since a failed
// glGetIntegerv writes nothing.
GLint intParam(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}

// Red alone decides, which is enough for white shapes on a black clear; 128 sits midway, so
// rounding cannot flip the result.
bool lit(int x, int y) { return gltest::readPixel(x, y).r > 128; }

TEST(SceneLoadGl, TexturesUploadWithFormatsFiltersAndPlaceholders) {
  tinygltf::Model model;
  auto image = [&](int w, int h, int component, int bits, std::vector<unsigned char> bytes) {
    tinygltf::Image img;
    img.width = w;
    img.height = h;
    img.component = component;
    img.bits = bits;
    img.image = std::move(bytes);
    // The size is read before the push, so the first image becomes img0.png and each name carries
    // its image's index.
    img.uri = "img" + std::to_string(model.images.size()) + ".png";
    model.images.push_back(img);
  };
  image(2, 2, 1, 8, {200, 200, 200, 200});
  std::uint16_t rgb16[3] = {0xFFFF, 0, 0x8000};
  // Pixel data is held as bytes even at 16 bits per channel: three channels take 3 x 2 = 6 bytes,
  // copied in host byte order.
  std::vector<unsigned char> bytes16(6);
  std::memcpy(bytes16.data(), rgb16, 6);
  image(1, 1, 3, 16, bytes16);
  image(-1, -1, -1, -1, {});  // the file was missing
  // Position in this list is the texture index and the value is the image it shows. Texture 3
  // repeats image 0, so two textures share one source.
  for (int source : {0, 1, 2, 0}) {
    tinygltf::Texture t;
    t.source = source;
    model.textures.push_back(t);
  }
  // The material slot, not the image, gives a texture its sampler name: 1 becomes albedoMap, 2
  // normalMap and 0 aoMap. Texture 3 sits in no slot, so its name must stay empty although it is
  // still uploaded.
  tinygltf::Material m;
  m.pbrMetallicRoughness.baseColorTexture.index = 1;
  m.normalTexture.index = 2;
  m.occlusionTexture.index = 0;
  model.materials.push_back(m);

  Scene scene;
  gltest::CoutCapture capture;
  loadTextures(scene, model);
  ASSERT_EQ(scene.textures.size(), 4u);
  // Texels are what glGetTexImage returns as RGBA. It ignores the swizzle, so a grey R8 image
  // reads back as {200, 0, 0, 255} and not as grey. The decoded 0x8000 gives 0.214 x 255 = 54.6,
  // hence 55. The missing normal map is expected as {128, 128, 255, 255}, a normal along +z.
  struct Case {
    const char* samplerName;
    const char* uri;
    glm::ivec4 texel;
    int width;
    GLint internalFormat;  // the image's own channels, 8 bits each for data
  } cases[] = {{"aoMap", "img0.png", {200, 0, 0, 255}, 2, GL_R8},
               // A colour texture of 16 bits decodes on upload: 0x8000 is linear 0.214.
               {"albedoMap", "img1.png", {255, 0, 55, 255}, 1, GL_RGB16},
               {"normalMap", "img2.png", {128, 128, 255, 255}, 1, GL_RGBA8},
               {"", "img0.png", {200, 0, 0, 255}, 2, GL_R8}};
  for (std::size_t i = 0; i < 4; ++i) {
    const SceneTexture& t = scene.textures[i];
    const Case& c = cases[i];
    EXPECT_EQ(t.samplerName, c.samplerName) << i;
    EXPECT_EQ(t.sourcePath, c.uri) << i;
    ASSERT_TRUE(glIsTexture(t.glName)) << i;
    gltest::TextureState s = gltest::textureState(t.glName);  // leaves the texture bound
    EXPECT_EQ(s.internalFormat, c.internalFormat) << i;
    // A grey image samples as grey, opaque.
    GLint swizzle[4] = {};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    if (c.internalFormat == GL_R8)
      EXPECT_TRUE(swizzle[0] == GL_RED && swizzle[1] == GL_RED && swizzle[2] == GL_RED && swizzle[3] == GL_ONE) << i;
    EXPECT_EQ(s.width, c.width) << i;
    EXPECT_EQ(s.minFilter, GL_LINEAR_MIPMAP_LINEAR) << i;
    EXPECT_EQ(s.magFilter, GL_LINEAR) << i;
    EXPECT_EQ(s.wrapS, GL_REPEAT) << i;
    EXPECT_EQ(s.wrapT, GL_REPEAT) << i;
    // The images in the table are square, so width x width x 4 bytes hold the whole read-back.
    std::vector<unsigned char> texels(static_cast<std::size_t>(c.width * c.width * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Compares the first texel only; the tolerance of 1 absorbs rounding in the conversion to 8
    // bits.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(texels[static_cast<std::size_t>(k)], c.texel[k], 1) << i << " channel " << k;
    // Only the 2 x 2 images can show a second level, 2 / 2 = 1 texel wide. Without the chain, the
    // mipmapping min filter checked above would leave the texture incomplete.
    if (c.width == 2) {  // the mipmap chain exists
      GLint level1 = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
      EXPECT_EQ(level1, 1) << i;
    }
  }
  // Rows must be read tightly packed. With GL's default alignment of 4, the second 2-byte row of
  // the 2 x 2 grey image would be fetched from offset 4, past its 4 bytes.
  EXPECT_EQ(intParam(GL_UNPACK_ALIGNMENT), 1);
  std::string log = capture.text();
  EXPECT_NE(log.find("Loaded texture: img1.png id: " + std::to_string(scene.textures[1].glName) + "\n"),
            std::string::npos) << log;
  // Texture 2 shows the image without pixels; it gets its placeholder and exactly one warning.
  EXPECT_EQ(fixture::countOf(log, "WARNING: texture 2"), 1) << log;
  glBindTexture(GL_TEXTURE_2D, 0);
}

// A texture as base colour and as occlusion: the colour slot reads an sRGB form (filtered and
// mipmapped in linear light), the data slot the bytes as stored. An image wider than the device
// allows is scaled down to fit with one WARNING naming it, and still samples its colours.
TEST(SceneLoadGl, ColourTexturesInSrgbFormatsAndImagesFitTheDevice) {
  // The limit differs between devices, so the sizes and the expected message below are computed
  // from it.
  GLint limit = intParam(GL_MAX_TEXTURE_SIZE);
  tinygltf::Model model;
  // Adds an image split into a left and a right colour, plus one texture for it, so image and
  // texture indices stay equal.
  auto addImage = [&](int w, int h, const char* uri, glm::u8vec4 left, glm::u8vec4 right) {
    tinygltf::Image img;
    img.width = w;
    img.height = h;
    img.component = 4;
    img.bits = 8;
    img.uri = uri;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        glm::u8vec4 c = x < w / 2 ? left : right;
        img.image.insert(img.image.end(), {c.r, c.g, c.b, c.a});
      }
    model.images.push_back(img);
    tinygltf::Texture t;
    t.source = static_cast<int>(model.images.size()) - 1;
    model.textures.push_back(t);
  };
  addImage(4, 4, "shared.png", {188, 188, 188, 255}, {188, 188, 188, 255});
  // A quarter over the limit: on a device that allows 16384 texels the image is 20480 wide. Two
  // rows keep it small, 20480 x 2 x 4 = 163840 bytes.
  addImage(limit + limit / 4, 2, "wide.png", {255, 0, 0, 255}, {0, 0, 255, 255});
  tinygltf::Material shared;
  shared.pbrMetallicRoughness.baseColorTexture.index = 0;
  shared.occlusionTexture.index = 0;
  model.materials.push_back(shared);
  tinygltf::Material wide;
  wide.pbrMetallicRoughness.baseColorTexture.index = 1;
  model.materials.push_back(wide);

  Scene scene;
  gltest::CoutCapture capture;
  loadTextures(scene, model);
  std::string log = capture.text();
  ASSERT_EQ(scene.textures.size(), 2u);

  // With both roles in use, glName is the data form and colorName the sRGB one.
  const SceneTexture& both = scene.textures[0];
  EXPECT_NE(both.glName, both.colorName);
  EXPECT_EQ(gltest::textureState(both.glName).internalFormat, GL_RGBA8);
  EXPECT_EQ(gltest::textureState(both.colorName).internalFormat, GL_SRGB8_ALPHA8);
  glBindTexture(GL_TEXTURE_2D, both.colorName);
  GLint encoding = 0;
  // Reads the bit depth of the red channel from the texture bound just above.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &encoding);
  EXPECT_EQ(encoding, 8);

  const SceneTexture& fitted = scene.textures[1];
  EXPECT_EQ(fitted.colorName, 0u);  // colour alone: one upload, glName serves it
  // Leaves the fitted texture bound, which the glGetTexImage call below depends on.
  gltest::TextureState s = gltest::textureState(fitted.glName);
  EXPECT_EQ(s.width, limit);
  // Only the width exceeds the limit, so the height keeps its 2 texels and the fit does not
  // preserve the aspect ratio.
  EXPECT_EQ(s.height, 2);
  EXPECT_EQ(s.internalFormat, GL_SRGB8_ALPHA8);
  std::vector<unsigned char> texels(static_cast<std::size_t>(limit) * 2 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  auto texel = [&](int x) { return glm::ivec4(glm::make_vec4(&texels[static_cast<std::size_t>(4 * x)])); };
  // Exact equality holds near the ends, where scaling mixes texels of one colour; red and blue
  // blend only around the middle. Values of 0 and 255 are also unchanged by sRGB encoding.
  EXPECT_EQ(texel(2), glm::ivec4(255, 0, 0, 255));
  EXPECT_EQ(texel(limit - 3), glm::ivec4(0, 0, 255, 255));
  EXPECT_EQ(fixture::countOf(log, "WARNING: "), 1) << log;
  std::string expected = "WARNING: image 1 \"wide.png\" is " + std::to_string(limit + limit / 4) +
                         " x 2 pixels, larger than the device's " + std::to_string(limit) +
                         "-texel textures; scaled down to " + std::to_string(limit) + " x 2\n";
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Two quads of 4 vertices and one triangle, all in clip space.
struct SceneFile {
  fixture::Gltf g;
  // Mesh indices in the document, used as a node's "mesh" value.
  int quad = -1, tri = -1;
  SceneFile() {
    int pos = g.floats({-0.4f, -0.4f, 0, 0.4f, -0.4f, 0, 0.4f, 0.4f, 0, -0.4f, 0.4f, 0}, "VEC3", 3);
    // This must remain the second accessor: the "Strided" mesh in a later test refers to it by the
    // literal index 1.
    int idx = g.indices16({0, 1, 2, 0, 2, 3});
    // The triangle has neither indices nor normals, so it takes the path where the loader has to
    // number the vertices itself.
    int triPos = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    // Normals keep the quad's four shared vertices (without, it would be drawn flat, un-indexed).
    int nrm = g.floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
    quad = g.add("meshes", {{"name", "Quad"},
                            {"primitives", {{{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}}},
                                             {"indices", idx}}}}});
    tri = g.add("meshes", {{"name", "Tri"}, {"primitives", {{{"attributes", {{"POSITION", triPos}}}}}}});
  }
};

// Nodes named Water and Pool end up in scene.water and scene.pool instead of the node list, so of
// the five nodes in the file only Box and Camera remain in scene.nodes, in that order.
TEST(SceneLoadGl, WaterPoolTexturesAndMeshesFromAFile) {
  unsigned char red[2 * 2 * 3] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  // The image has to exist before the load, since the document refers to it by name. The last
  // argument is the row stride, 2 texels x 3 bytes.
  ASSERT_TRUE(stbi_write_png(fixture::tempPath("albedo.png").c_str(), 2, 2, 3, red, 6));
  SceneFile f;
  fixture::Gltf& g = f.g;
  g.add("images", {{"uri", "albedo.png"}});
  g.add("textures", {{"source", 0}});
  g.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
  // Only the quad gets the material, so the texture checks below look at Box.
  g.doc["meshes"][f.quad]["primitives"][0]["material"] = 0;
  g.add("cameras", {{"type", "perspective"}, {"perspective", {{"yfov", 0.7}, {"znear", 0.1}}}});
  g.node({{"name", "Water"}, {"mesh", f.quad}});
  g.node({{"name", "Pool"}, {"mesh", f.tri}});
  g.node({{"name", "Water"}, {"mesh", f.tri}});  // the last water root is the one used
  g.node({{"name", "Box"}, {"mesh", f.quad}, {"translation", {1, 0, 0}}});
  g.node({{"name", "Camera"}, {"camera", 0}});
  std::string path = g.write("water_pool.gltf");

  Scene scene;
  gltest::CoutCapture capture;
  // The pool program's shader files may be missing here; their build errors are not the point.
  gltest::expectGlErrors(true);
  scene.loadScene(path);
  gltest::expectGlErrors(false);
  std::string log = capture.text();
  ASSERT_NE(scene.water, nullptr);
  // Three vertices mean the triangle: the second Water node won over the first, whose quad has 4.
  EXPECT_EQ(scene.water->mesh.vertexList.size(), 3u);
  ASSERT_TRUE(scene.water->mesh.gpu);
  EXPECT_TRUE(glIsVertexArray(scene.water->mesh.gpu->vertexArray));
  ASSERT_NE(scene.pool, nullptr);
  ASSERT_TRUE(scene.pool->gpu);
  EXPECT_TRUE(glIsVertexArray(scene.pool->gpu->vertexArray));
  EXPECT_EQ(scene.pool->indexList.size(), 3u);
  EXPECT_NE(scene.pool->program, nullptr);
  ASSERT_EQ(scene.nodes.size(), 2u);
  const SceneNode& box = scene.nodes[0];
  ASSERT_TRUE(box.mesh);
  ASSERT_TRUE(box.mesh->gpu);
  EXPECT_TRUE(glIsVertexArray(box.mesh->gpu->vertexArray));
  EXPECT_TRUE(glIsBuffer(box.mesh->gpu->indices));
  // Box is a root, so no parent transform separates its two matrices.
  EXPECT_EQ(box.modelMatrix, box.worldMatrix);
  EXPECT_EQ(glm::vec3(box.modelMatrix[3]), glm::vec3(1, 0, 0));
  EXPECT_EQ(box.mesh->textureRefs, std::vector<unsigned int>{0});
  // The material has a base colour texture and nothing else, so only the first flag is set.
  EXPECT_EQ(box.mesh->pbrTextureFlags, glm::vec4(1, 0, 0, 0));
  ASSERT_EQ(scene.textures.size(), 1u);
  EXPECT_EQ(scene.textures[0].samplerName, "albedoMap");
  EXPECT_EQ(scene.textures[0].sourcePath, "albedo.png");
  EXPECT_EQ(scene.camera, scene.nodes[1].camera);
  EXPECT_TRUE(scene.lights.empty());
  // Textures come before any node, and each mesh reports its vertices once.
  EXPECT_LT(log.find("Loaded texture: albedo.png id: "), log.find("Loading node: Water"));
  // Two nodes show the quad: it is read once.
  EXPECT_EQ(fixture::countOf(log, "Vertices in Primitive Quad: 4\n"), 1) << log;
  EXPECT_EQ(fixture::countOf(log, "WARNING: "), 0) << log;
  // All five nodes are reported, including the Water node that was replaced.
  EXPECT_EQ(fixture::countOf(log, "Loading node: "), 5) << log;
}

TEST(SceneLoadGl, LoadedMeshesDrawWhereTheirNodesPutThemFromTextAndBinaryFiles) {
  SceneFile f;
  fixture::Gltf& g = f.g;
  // Interleaved position + normal, 24-byte stride: the same quad as "Quad".
  std::vector<float> interleaved = {-0.4f, -0.4f, 0, 0, 0, 1, 0.4f, -0.4f, 0, 0, 0, 1,
                                    0.4f,  0.4f,  0, 0, 0, 1, -0.4f, 0.4f, 0, 0, 0, 1};
  // 24 floats x 4 bytes make 96 bytes, or 4 vertices of 24. Positions start at byte 0 of each
  // vertex and normals at byte 12, after three floats.
  int view = g.view(interleaved.data(), interleaved.size() * 4, 24);
  int pos = g.accessor(view, fixture::kFloat, 4, "VEC3", 0);
  int nrm = g.accessor(view, fixture::kFloat, 4, "VEC3", 12);
  int strided = g.add("meshes", {{"name", "Strided"},
                                 {"primitives", {{{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}}},
                                                  {"indices", 1}, {"mode", 4}}}}});
  // A matrix node: scaled to a quarter and lifted to y = 0.6, below the refractive node.
  glm::mat4 m(0.25f);
  // Replacing the whole last column also puts w back to 1, which mat4(0.25f) had set to 0.25. The
  // x of -0.5 cancels the parent's +0.5, so the child lands at x = 0.
  m[3] = glm::vec4(-0.5f, 0.6f, 0.0f, 1.0f);
  std::vector<float> matrix(&m[0][0], &m[0][0] + 16);
  // Made before its parent, because the parent's children list needs this index.
  int small = g.node({{"name", "Small"}, {"mesh", f.quad}, {"matrix", matrix}}, false);
  g.node({{"name", "Left"}, {"mesh", f.quad}, {"translation", {-0.5, 0, 0}}});
  g.node({{"name", "Right"}, {"mesh", strided}, {"translation", {0.5, 0, 0}},
          {"extras", {{"refractive", 1}}}, {"children", {small}}});
  // The same scene as text and as binary: both draw the same picture.
  const std::string paths[] = {g.write("draw.gltf"), fixture::writeFile("draw.glb", g.glb())};
  std::vector<std::vector<unsigned char>> pictures;
  for (const std::string& path : paths) {
    Scene scene;
    {
      gltest::CoutCapture quiet;
      scene.loadScene(path);
    }
    // The two nodes are the roots; Small hangs below Right and is not counted here.
    ASSERT_EQ(scene.nodes.size(), 2u) << path;
    Shader shader = flatShader();
    gltest::Target target = gltest::makeTarget(64, 64);
    // The opaque walk skips the refractive node itself but still draws its child, so only the
    // right quad differs between the two rows.
    struct Case {
      const char* walk;
      bool left, right, small;
    } cases[] = {{"geometry", true, true, true}, {"opaque", true, false, true}};
    for (const Case& c : cases) {
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // Bound again for each walk, since a walk is expected to leave no program current.
      shader.bind();
      shader.setUniformVec3("flatColor", glm::vec3(1.0f));
      if (std::string(c.walk) == "geometry") scene.drawSceneGeometry(shader.programId);
      else scene.drawOpaqueScene(shader.programId);
      std::string what = path + " " + c.walk;
      // A clip coordinate c falls on pixel (c + 1) x 32 in the 64-pixel target: -0.5 gives 16, 0.5
      // gives 48, and y = 0.6 gives 51.2, so row 51.
      EXPECT_EQ(lit(16, 32), c.left) << what;   // x = -0.5
      EXPECT_EQ(lit(48, 32), c.right) << what;  // x = 0.5
      EXPECT_EQ(lit(32, 51), c.small) << what;  // the matrix child, centred at (0, 0.6)
      // At quarter size the child spans y = 0.5 to 0.7, rows 48 to 54. If the scale were lost it
      // would reach y = 1.0 and light row 60.
      EXPECT_FALSE(lit(32, 60)) << what;
      EXPECT_EQ(intParam(GL_CURRENT_PROGRAM), 0) << what;
    }
    // Read after the loop, so the pictures compared are those of the opaque walk, the last one
    // drawn.
    pictures.push_back(gltest::readPixels(64, 64));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_TRUE(pictures[0] == pictures[1]) << "the .glb draws differently from its .gltf twin";
}

// Each bad file must log its own marker, still reach the closing log line and leave the scene with
// a camera.
TEST(SceneLoadGl, MalformedFilesLoadWithoutCrash) {
  for (const fixture::Malformed& c : fixture::malformedFiles()) {
    Scene scene;
    gltest::CoutCapture capture;
    scene.loadScene(c.path);
    std::string log = capture.text();
    EXPECT_NE(log.find(c.marker), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find("SCENE CLASS END"), std::string::npos) << c.name;
    EXPECT_TRUE(scene.camera) << c.name;
  }
}

}  // namespace

namespace {

// Every name of each kind the context knows, up to a bound well past what these scenes make.
std::vector<std::vector<GLuint>> liveGlNames() {
  using IsName = GLboolean (*)(GLuint);
  // The order is relied on by the test below, which reads entry 0 as textures and labels the
  // others from a list in the same order.
  const IsName kinds[] = {
      [](GLuint n) { return glIsTexture(n); },     [](GLuint n) { return glIsBuffer(n); },
      [](GLuint n) { return glIsVertexArray(n); }, [](GLuint n) { return glIsFramebuffer(n); },
      [](GLuint n) { return glIsRenderbuffer(n); }, [](GLuint n) { return glIsSampler(n); },
      [](GLuint n) { return glIsProgram(n); }};
  std::vector<std::vector<GLuint>> live;
  for (IsName is : kinds) {
    live.emplace_back();
    // Starts at 1 because 0 never names an object. A texture or buffer name that was generated but
    // never bound is not reported, as the object does not exist yet.
    for (GLuint n = 1; n < 8192; ++n)
      if (is(n) == GL_TRUE) live.back().push_back(n);
  }
  return live;
}

}  // namespace

// A scene takes every GL object it made with it when it goes (what F7 relies on): textures in both
// encodings, a mesh two nodes share, a skinned mesh and its joint buffer, the water's and the
// occlusion's targets, both kinds of shadow map, the image light and every program.
TEST(SceneLoadGl, DeletingASceneFreesEveryGlObjectItMade) {
  unsigned char red[2 * 2 * 3] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  ASSERT_TRUE(stbi_write_png(fixture::tempPath("shared.png").c_str(), 2, 2, 3, red, 6));
  // The strip's document brings the skinned mesh; everything else is added to the same file.
  fixture::BentStrip strip;
  fixture::Gltf& g = strip.g;
  int pos = g.floats({-0.4f, -0.4f, 0, 0.4f, -0.4f, 0, 0.4f, 0.4f, 0}, "VEC3", 3);
  int uv = g.floats({0, 0, 1, 0, 1, 1}, "VEC2", 2);
  g.add("images", {{"uri", "shared.png"}});
  g.add("textures", {{"source", 0}});
  // The texture is colour and data at once: two uploads.
  g.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
                      {"occlusionTexture", {{"index", 0}}}});
  int tri = g.add("meshes", {{"name", "Tri"},
                             {"primitives", {{{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", uv}}},
                                              {"material", 0}}}}});
  // One point light and one spot, so that both kinds of shadow map have something to hold. The
  // Light and Spot nodes refer to them as 0 and 1.
  g.doc["extensions"]["KHR_lights_punctual"]["lights"] = {
      {{"type", "point"}, {"intensity", 10}}, {{"type", "spot"}, {"intensity", 10}, {"spot", {{"outerConeAngle", 0.6}}}}};
  g.node({{"name", "Water"}, {"mesh", tri}});
  g.node({{"name", "Pool"}, {"mesh", tri}});
  g.node({{"name", "Box"}, {"mesh", tri}});
  g.node({{"name", "Box.001"}, {"mesh", tri}, {"translation", {1, 0, 0}}});
  g.node({{"name", "Light"}, {"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}});
  g.node({{"name", "Spot"}, {"extensions", {{"KHR_lights_punctual", {{"light", 1}}}}}});
  std::string path = g.write("frees_everything.gltf");

  // Names that are already alive, such as those of the test context, appear in both snapshots and
  // cancel out.
  std::vector<std::vector<GLuint>> before = liveGlNames();
  {
    gltest::CoutCapture quiet;
    // Declared after the capture and inside this block, so the scene is destroyed first, with its
    // output still captured, and before the second snapshot is taken.
    auto scene = std::make_unique<Scene>(path);
    // The shadow maps and the image light come from separate calls after loading, but they are
    // stored in the scene, so its destruction has to free them too.
    createLightShadowMaps(*scene);
    scene->environment = loadEnvironment(studioEnvironmentPath, 1.0f, 0.0f, true);
    useImageLight(*scene);
    // These checks prove that each kind of object was really made; otherwise the comparison at the
    // end could pass with nothing to free.
    ASSERT_EQ(scene->textures.size(), 1u);
    EXPECT_NE(scene->textures[0].colorName, 0u);
    ASSERT_TRUE(scene->water && scene->pool && scene->ssaoPass && scene->environment);
    EXPECT_NE(scene->pointShadow.cubeArray, 0u);
    EXPECT_NE(scene->projectedShadow.depthArray, 0u);
    std::size_t skinned = 0;
    for (const SceneNode& n : scene->nodes)
      if (n.mesh && n.mesh->deform && n.mesh->deform->skinBound) ++skinned;
    EXPECT_EQ(skinned, 1u);
    // Entry 0 holds the textures. More than five new ones must be visible while the scene lives,
    // which also shows that the scan notices them.
    EXPECT_GT(liveGlNames()[0].size(), before[0].size() + 5);
  }
  std::vector<std::vector<GLuint>> after = liveGlNames();
  const char* kinds[] = {"textures", "buffers", "vertex arrays", "framebuffers", "renderbuffers",
                         "samplers", "programs"};
  // Compares the lists of names, not their lengths, so a lost old object cannot hide a leaked one
  // under another name.
  for (std::size_t k = 0; k < before.size(); ++k)
    EXPECT_EQ(after[k], before[k]) << kinds[k] << " left behind";
}
