#pragma once

#include <glm/glm.hpp>

// One linked GLSL program. Uniforms are addressed by name at every call; nothing is cached.
// Build problems are reported on standard output and construction always completes.
struct Shader {
  unsigned int programId = 0;

  Shader(const char* vertexPath, const char* fragmentPath, const char* geometryPath = nullptr);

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
