#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <glm/glm.hpp>

// One linked GLSL program. Uniforms are addressed by name at every call; nothing is cached.
// Build problems are reported on standard output and construction always completes.
//
// Sources pass through composeShaderSource: `defines` (whole "#define" lines) go right after the
// "#version" line, and `#include "name"` pulls in name from the including file's folder, so
// every program shares "common.glsl". variant(features) is the same files built once more with
// the feature bits' "#define" lines added (see scene/material.h), on first use.
struct Shader {
  unsigned int programId = 0;
  std::string vertexPath, fragmentPath, geometryPath;
  std::string defines;
  mutable std::map<std::uint64_t, std::unique_ptr<Shader>> variants;

  Shader(const char* vertexPath, const char* fragmentPath, const char* geometryPath = nullptr,
         const std::string& defines = "");
  // Every Shader alive is listed, for reloadShaders; its program is deleted with it.
  ~Shader();

  // This program with the feature defines of `features` added; `*this` for 0.
  const Shader& variant(std::uint64_t features) const;

  void bind() const;
  // The setters load into the program that is current: bind() first.
  void setUniformInt(const char* name, int value) const;
  void setUniformFloat(const char* name, float value) const;
  void setUniformVec2(const char* name, const glm::vec2& value) const;
  void setUniformVec3(const char* name, const glm::vec3& value) const;
  void setUniformVec4(const char* name, const glm::vec4& value) const;
  void setUniformMat3(const char* name, const glm::mat3& value) const;
  void setUniformMat4(const char* name, const glm::mat4& value) const;

  static void reportBuildErrors(unsigned int object, const char* typeLabel);
};

struct ShaderReload {
  int programs = 0;  // programs rebuilt from their files (variants included)
  int failed = 0;    // of them, the ones that did not build and kept their old program
};

// Builds every live Shader's program again from its files and defines. A program that builds
// replaces the old one, which is deleted; one that fails keeps the old program (its report is
// printed as at start-up). Whoever keeps a copy of a program's name takes the new one afterwards.
ShaderReload reloadShaders();
