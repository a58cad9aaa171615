/*
 * Walks the scene's node trees depth first and draws the meshes that suit the pass: the opaque
 * ones, all of them, or the refractive ones. Each call makes the program current on entry and
 * leaves none current on return, so a caller that wants to go on drawing must bind again. A node's
 * modelMatrix is handed over as it stands; the walk multiplies in no parent matrix.
 */
#include <GL/glew.h>

#include "scene/scene.h"

void SceneNode::drawOpaqueNodes(unsigned int program,
                                const std::vector<SceneTexture>& textures) const {
  glUseProgram(program);
  // The node's own mesh must come before its children, since each child's walk ends with no
  // program current.
  if (mesh && !refractive) mesh->drawWithMaterial(program, textures, modelMatrix);
  for (const SceneNode& child : children) child.drawOpaqueNodes(program, textures);
  glUseProgram(0);
}

void SceneNode::drawAllNodeGeometry(unsigned int program) const {
  glUseProgram(program);
  if (mesh) mesh->drawGeometryOnly(program, modelMatrix);
  for (const SceneNode& child : children) child.drawAllNodeGeometry(program);
  glUseProgram(0);
}

void SceneNode::drawRefractiveNodes(unsigned int program,
                                    const std::vector<SceneTexture>& textures) const {
  glUseProgram(program);
  if (mesh && refractive) mesh->drawWithMaterial(program, textures, modelMatrix);
  for (const SceneNode& child : children) child.drawRefractiveNodes(program, textures);
  glUseProgram(0);
}

void SceneNode::drawRefractiveBackFaces(unsigned int program) const {
  glUseProgram(program);
  if (mesh && refractive) {
    // With clockwise front faces the outward faces are culled: the far, inner side is drawn.
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    mesh->drawGeometryOnly(program, modelMatrix);
    // Winding is global GL state, so it is set back at once, before the children or a later pass
    // draw.
    glFrontFace(GL_CCW);
  }
  for (const SceneNode& child : children) child.drawRefractiveBackFaces(program);
  glUseProgram(0);
}

void Scene::drawOpaqueScene(unsigned int program) const {
  glUseProgram(program);
  for (const SceneNode& node : nodes) node.drawOpaqueNodes(program, textures);
  // Also with no root to walk, no program stays current.
  glUseProgram(0);
}

void Scene::drawSceneGeometry(unsigned int program) const {
  glUseProgram(program);
  for (const SceneNode& node : nodes) node.drawAllNodeGeometry(program);
  glUseProgram(0);
}
