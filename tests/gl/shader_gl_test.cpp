/*
 * Builds Shader objects from temporary source files and checks what they print and what their
 * uniform setters store. The parameterised cases pair good, broken and missing stage files with
 * the report headers expected on the console, in order, and a separate test checks the layout of
 * one compile report. The setter tests write through Shader and read the values back from the GL
 * program. Builds that should fail are bracketed by expectGlErrors, because the driver raises
 * messages of its own about them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "gl_context.h"
#include "render/shader.h"

namespace {

// Each uniform here and in kFrag feeds an output, because a linker may drop an unused one and the
// read-back would then find no location.
const char* kVert = R"(#version 430 core
layout(location = 0) in vec3 aPos;
uniform mat4 m4;
uniform mat3 m3;
void main() { gl_Position = m4 * vec4(m3 * aPos, 1.0); })";
const char* kFrag = R"(#version 430 core
out vec4 color;
uniform int i1;
uniform float f1;
uniform vec2 v2;
uniform vec3 v3;
uniform vec4 v4;
void main() { color = v4 + vec4(v3, f1) + vec4(v2, float(i1), 0.0); })";
// Passes each triangle through unchanged, just enough for a third stage to link.
const char* kGeom = R"(#version 430 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
void main() {
  for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); }
  EndPrimitive();
})";
// The undeclared name is what the compile-log test searches for, so the two must change together.
const char* kBrokenFrag = R"(#version 430 core
out vec4 color;
void main() { color = undeclaredThing; })";

// Compared with whole lines, so the leading and trailing spaces count.
const std::string separator = " -- --------------------------------------------------- -- ";

// The report headers (lines starting with "ERROR::") in the order printed.
std::vector<std::string> headers(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // rfind limited to position 0 can match only at the start of the line, which makes this a
    // prefix test.
    if (line.rfind("ERROR::", 0) == 0) found.push_back(line);
  }
  return found;
}

int countLines(const std::string& text, const std::string& wanted) {
  int n = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) n += line == wanted ? 1 : 0;
  return n;
}

const std::string readError = "ERROR::SHADER::FILE_NOT_SUCCESFULLY_READ";
const std::string compile = "ERROR::SHADER_COMPILATION_ERROR of type: ";
const std::string link = "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM";

struct ReportCase {
  const char* name;
  const char* vertex;  // nullptr: a path that does not exist
  const char* fragment;
  const char* geometry;  // "" for a two-stage program, nullptr for a missing file
  std::vector<std::string> reports;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReportCase. It makes failures show the case name instead of the raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

// A missing vertex or fragment file costs both stages: one read error, then compile reports for
// VERTEX and FRAGMENT, then the link report. A missing geometry file leaves the other two sources
// intact, so only GEOMETRY fails before the link.
const ReportCase reportCases[] = {
    {"CleanTwoStageBuildPrintsNothing", kVert, kFrag, "", {}},
    {"CleanThreeStageBuildPrintsNothing", kVert, kFrag, kGeom, {}},
    {"MissingVertexFile", nullptr, kFrag, "",
     {readError, compile + "VERTEX", compile + "FRAGMENT", link}},
    {"MissingFragmentFile", kVert, nullptr, "",
     {readError, compile + "VERTEX", compile + "FRAGMENT", link}},
    {"MissingGeometryFile", kVert, kFrag, nullptr, {readError, compile + "GEOMETRY", link}},
    {"FragmentCompileError", kVert, kBrokenFrag, "", {compile + "FRAGMENT", link}},
};

class ShaderReports : public testing::TestWithParam<ReportCase> {};

TEST_P(ShaderReports, PrintExactlyTheFailures) {
  const ReportCase& c = GetParam();
  std::string missing = testing::TempDir() + "no_such_shader_file";
  std::string vs = c.vertex ? gltest::writeTempFile("r.vert", c.vertex) : missing;
  std::string fs = c.fragment ? gltest::writeTempFile("r.frag", c.fragment) : missing;
  std::string gs = c.geometry ? gltest::writeTempFile("r.geom", c.geometry) : missing;
  // Only the empty string means two stages. A null geometry entry still passes a path, the one
  // that does not exist, so that the read fails.
  bool twoStage = c.geometry != nullptr && c.geometry[0] == '\0';

  // The driver also reports a failed compile through the debug output.
  gltest::expectGlErrors(!c.reports.empty());
  gltest::CoutCapture capture;
  Shader shader(vs.c_str(), fs.c_str(), twoStage ? nullptr : gs.c_str());
  std::string text = capture.text();
  gltest::expectGlErrors(false);

  EXPECT_EQ(headers(text), c.reports) << text;
  // The program object must exist even after a failed build; its link status is what tells success
  // from failure.
  EXPECT_NE(shader.programId, 0u);
  EXPECT_TRUE(glIsProgram(shader.programId));
  GLint linked = 0;
  glGetProgramiv(shader.programId, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked == GL_TRUE, c.reports.empty());
  // Every compile or link report closes with the separator line.
  int reports = 0;
  // A read error has no separator. MissingVertexFile, for example, lists four reports, of which
  // three end with one.
  for (const std::string& h : c.reports) reports += h == readError ? 0 : 1;
  EXPECT_EQ(countLines(text, separator), reports);
  if (c.reports.empty()) EXPECT_EQ(text, "");
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ShaderReports, testing::ValuesIn(reportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShaderReports, CompileReportIsLabelThenLogThenSeparator) {
  std::string vs = gltest::writeTempFile("c.vert", kVert), fs = gltest::writeTempFile("c.frag", kBrokenFrag);
  gltest::expectGlErrors(true);
  gltest::CoutCapture capture;
  Shader shader(vs.c_str(), fs.c_str());
  std::string text = capture.text();
  gltest::expectGlErrors(false);
  std::string head = compile + "FRAGMENT\n";
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  // Searching with the newlines on both sides makes sure the separator stands on a line of its
  // own; the text between it and the label is the driver's log.
  std::size_t end = text.find("\n" + separator + "\n");
  ASSERT_NE(end, std::string::npos) << text;
  std::string log = text.substr(head.size(), end - head.size());
  // Drivers word their messages differently, so only the offending identifier is looked for.
  EXPECT_NE(log.find("undeclaredThing"), std::string::npos) << log;
}

class ShaderSetters : public testing::Test {
 protected:
  void SetUp() override {
    std::string vs = gltest::writeTempFile("s.vert", kVert), fs = gltest::writeTempFile("s.frag", kFrag);
    shader = new Shader(vs.c_str(), fs.c_str());
    shader->bind();
  }
  // Unbinds first, since GL keeps a deleted program alive for as long as it is current.
  void TearDown() override {
    glUseProgram(0);
    delete shader;
  }
  // GL writes every component of the uniform, so count must cover them all, for example 9 for a
  // mat3.
  std::vector<float> read(const char* name, int count) {
    std::vector<float> v(count);
    glGetUniformfv(shader->programId, glGetUniformLocation(shader->programId, name), v.data());
    return v;
  }
  Shader* shader = nullptr;
};

TEST_F(ShaderSetters, LoadEachTypeIntoTheNamedUniform) {
  shader->setUniformInt("i1", -7);
  shader->setUniformFloat("f1", 2.5f);
  shader->setUniformVec2("v2", glm::vec2(1, 2));
  shader->setUniformVec3("v3", glm::vec3(3, 4, 5));
  shader->setUniformVec4("v4", glm::vec4(6, 7, 8, 9));
  // Nine different values, so swapped rows and columns would show; the last column of m4 does the
  // same for the 4 x 4 case.
  glm::mat3 m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
  glm::mat4 m4(1.0f);
  m4[3] = glm::vec4(10, 11, 12, 1);
  shader->setUniformMat3("m3", m3);
  shader->setUniformMat4("m4", m4);

  GLint i = 0;
  glGetUniformiv(shader->programId, glGetUniformLocation(shader->programId, "i1"), &i);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(read("f1", 1), std::vector<float>({2.5f}));
  EXPECT_EQ(read("v2", 2), std::vector<float>({1, 2}));
  EXPECT_EQ(read("v3", 3), std::vector<float>({3, 4, 5}));
  EXPECT_EQ(read("v4", 4), std::vector<float>({6, 7, 8, 9}));
  // Column-major, not transposed.
  EXPECT_EQ(read("m3", 9), std::vector<float>(glm::value_ptr(m3), glm::value_ptr(m3) + 9));
  EXPECT_EQ(read("m4", 16), std::vector<float>(glm::value_ptr(m4), glm::value_ptr(m4) + 16));
}

TEST_F(ShaderSetters, UnknownNameIsIgnoredSilently) {
  gltest::CoutCapture capture;
  shader->setUniformFloat("notDeclared", 1.0f);
  shader->setUniformMat4("pointLights[3].color", glm::mat4(2.0f));
  EXPECT_EQ(capture.text(), "");
  // Uniforms are 0 after linking, so f1 still reading 0 shows that the stray float did not land in
  // it.
  EXPECT_EQ(read("f1", 1), std::vector<float>({0.0f}));
}

}  // namespace
