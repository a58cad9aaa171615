/*
 * Builds GL programs from shader files, rebuilds them while the program runs, and sets their
 * uniforms. Both the constructor and reloadShaders go through buildProgram, which reads the files,
 * compiles each stage with its includes and defines, and links. Each Shader enters itself in one
 * shared list when built and leaves it when destroyed; reloadShaders works from that list.
 * Variants are full Shader objects with extra defines, so they are listed and reloaded like the
 * rest.
 */
#include "render/shader.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "app/data_paths.h"
#include "render/shader_source.h"

namespace {

// The caller has switched on exceptions for `file`, so a failed open throws before `text` is
// touched.
void readFile(std::ifstream& file, const char* path, std::string& text) {
  file.open(dataPath(path));
  std::stringstream stream;
  stream << file.rdbuf();
  file.close();
  text = stream.str();
}

// The folder part of `path` with its final slash ("" for a bare name).
std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Includes are looked up next to the stage's own file. A missing include or a failed compile is
// only printed: the shader object is returned either way, and the failure then shows as a program
// that does not link.
unsigned int compileStage(GLenum type, const std::string& raw, const std::string& path,
                          const std::string& defines, const char* label) {
  std::string folder = folderOf(dataPath(path));
  IncludeReader read = [&folder](const std::string& name) -> std::optional<std::string> {
    std::ifstream file(folder + name);
    if (!file) return std::nullopt;
    std::stringstream stream;
    stream << file.rdbuf();
    return stream.str();
  };
  std::string missing;
  // An empty text, left by a file that could not be read, goes on as it is, without defines.
  std::string text = raw.empty() ? raw : composeShaderSource(raw, defines, read, &missing);
  if (!missing.empty())
    std::cout << "ERROR::SHADER::INCLUDE_NOT_FOUND: " << missing << " (in " << path << ")"
              << std::endl;
  unsigned int object = glCreateShader(type);
  const char* source = text.c_str();
  // GL copies the string during this call, so `text` may go out of scope afterwards. The null
  // length array means the source ends at its terminating zero.
  glShaderSource(object, 1, &source, nullptr);
  glCompileShader(object);
  Shader::reportBuildErrors(object, label);
  return object;
}

// Builds one program from its files; `linked` tells whether it links (and so compiled).
unsigned int buildProgram(const char* vertexPath, const char* fragmentPath, const char* geometryPath,
                          const std::string& defines, bool& linked) {
  std::string vertexText, fragmentText, geometryText;
  std::ifstream vertexFile, fragmentFile, geometryFile;
  vertexFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
  fragmentFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
  geometryFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
  try {
    // Both files are read before either text is taken, so one unreadable file leaves both empty.
    std::string v, f;
    readFile(vertexFile, vertexPath, v);
    readFile(fragmentFile, fragmentPath, f);
    vertexText = v;
    fragmentText = f;
    // Read after the other two texts are taken, so an unreadable geometry file leaves only the
    // geometry text empty.
    if (geometryPath != nullptr) readFile(geometryFile, geometryPath, geometryText);
  } catch (const std::ios_base::failure&) {
    // The build carries on with whatever was read, so the caller still gets a program name that it
    // has to delete.
    std::cout << "ERROR::SHADER::FILE_NOT_SUCCESFULLY_READ" << std::endl;
  }

  unsigned int vertex = compileStage(GL_VERTEX_SHADER, vertexText, vertexPath, defines, "VERTEX");
  unsigned int fragment =
      compileStage(GL_FRAGMENT_SHADER, fragmentText, fragmentPath, defines, "FRAGMENT");
  unsigned int geometry = 0;
  if (geometryPath != nullptr)
    geometry = compileStage(GL_GEOMETRY_SHADER, geometryText, geometryPath, defines, "GEOMETRY");

  unsigned int program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  if (geometryPath != nullptr) glAttachShader(program, geometry);
  glLinkProgram(program);
  Shader::reportBuildErrors(program, "PROGRAM");
  // reportBuildErrors prints but returns nothing, so the link status is asked for again here.
  GLint status = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  linked = status != 0;

  // The stages are still attached, so GL only marks them now and frees them when the program
  // itself is deleted.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  if (geometryPath != nullptr) glDeleteShader(geometry);
  return program;
}

// Every Shader alive, in the order they were built.
std::vector<Shader*>& liveShaders() {
  // The pointers do not own their shaders; each entry is valid because the destructor takes it out
  // again.
  static std::vector<Shader*> shaders;
  return shaders;
}

}  // namespace

Shader::Shader(const char* vertexPath, const char* fragmentPath, const char* geometryPath,
               const std::string& defines)
    : vertexPath(vertexPath),
      fragmentPath(fragmentPath),
      geometryPath(geometryPath != nullptr ? geometryPath : ""),
      defines(defines) {
  // The outcome is not used here: a shader that failed to link still exists and is listed, so a
  // later reloadShaders can replace its program once the files are mended.
  bool linked = false;
  programId = buildProgram(vertexPath, fragmentPath, geometryPath, defines, linked);
  liveShaders().push_back(this);
}

Shader::~Shader() {
  glDeleteProgram(programId);
  std::vector<Shader*>& shaders = liveShaders();
  shaders.erase(std::remove(shaders.begin(), shaders.end(), this), shaders.end());
}

ShaderReload reloadShaders() {
  ShaderReload result;
  // Copied: a variant built on the way must not move the list under the loop.
  std::vector<Shader*> shaders = liveShaders();
  // Each shader is rebuilt with its own stored paths and defines, which for a variant already
  // include its feature defines.
  for (Shader* shader : shaders) {
    bool linked = false;
    unsigned int program = buildProgram(
        shader->vertexPath.c_str(), shader->fragmentPath.c_str(),
        shader->geometryPath.empty() ? nullptr : shader->geometryPath.c_str(), shader->defines, linked);
    ++result.programs;
    // The old program is deleted only once the new one has linked, so a typing error in a shader
    // file leaves the last working picture on screen.
    if (linked) {
      glDeleteProgram(shader->programId);
      // The new program starts with default uniform values and usually another id, so ids copied
      // earlier are stale and uniforms set only once must be sent again.
      shader->programId = program;
    } else {
      glDeleteProgram(program);
      ++result.failed;
    }
  }
  return result;
}

void Shader::reportBuildErrors(unsigned int object, const char* typeLabel) {
  GLint success = 0;
  // Zero filled, so printing it is well defined even if GL writes no log.
  char infoLog[1024] = {};
  // The label also picks the query: only the exact text "PROGRAM" treats `object` as a program,
  // and other labels mean a shader stage.
  bool program = std::strcmp(typeLabel, "PROGRAM") == 0;
  if (program) {
    glGetProgramiv(object, GL_LINK_STATUS, &success);
  } else {
    glGetShaderiv(object, GL_COMPILE_STATUS, &success);
  }
  if (success) return;
  if (program) {
    glGetProgramInfoLog(object, 1024, nullptr, infoLog);
    std::cout << "ERROR::PROGRAM_LINKING_ERROR of type: ";
  } else {
    glGetShaderInfoLog(object, 1024, nullptr, infoLog);
    std::cout << "ERROR::SHADER_COMPILATION_ERROR of type: ";
  }
  std::cout << typeLabel << "\n"
            << infoLog << "\n -- --------------------------------------------------- -- "
            << std::endl;
}

const Shader& Shader::variant(std::uint64_t features) const {
  if (features == 0) return *this;
  // The first request for a feature set inserts an empty entry, which is filled just below; later
  // requests find it built. The entry owns the variant, so the returned reference must not outlive
  // this shader.
  std::unique_ptr<Shader>& built = variants[features];
  if (!built) {
    built = std::make_unique<Shader>(vertexPath.c_str(), fragmentPath.c_str(),
                                     geometryPath.empty() ? nullptr : geometryPath.c_str(),
                                     defines + featureDefines(features));
  }
  return *built;
}

// The setters below do not bind, and glUniform calls act on the current program, so this has to
// come first.
void Shader::bind() const { glUseProgram(programId); }

// The location is looked up by name on each call, so it stays right after a reload swaps the
// program. A name the program does not use gives -1, which GL silently ignores.
void Shader::setUniformInt(const char* name, int value) const {
  glUniform1i(glGetUniformLocation(programId, name), value);
}

void Shader::setUniformFloat(const char* name, float value) const {
  glUniform1f(glGetUniformLocation(programId, name), value);
}

void Shader::setUniformVec2(const char* name, const glm::vec2& value) const {
  glUniform2fv(glGetUniformLocation(programId, name), 1, glm::value_ptr(value));
}

void Shader::setUniformVec3(const char* name, const glm::vec3& value) const {
  glUniform3fv(glGetUniformLocation(programId, name), 1, glm::value_ptr(value));
}

void Shader::setUniformVec4(const char* name, const glm::vec4& value) const {
  glUniform4fv(glGetUniformLocation(programId, name), 1, glm::value_ptr(value));
}

// GL_FALSE means no transposing: glm stores matrices column by column, as GL expects.
void Shader::setUniformMat3(const char* name, const glm::mat3& value) const {
  glUniformMatrix3fv(glGetUniformLocation(programId, name), 1, GL_FALSE, glm::value_ptr(value));
}

void Shader::setUniformMat4(const char* name, const glm::mat4& value) const {
  glUniformMatrix4fv(glGetUniformLocation(programId, name), 1, GL_FALSE, glm::value_ptr(value));
}
