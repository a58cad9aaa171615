#include "render/ssao_pass.h"

SsaoPass::SsaoPass() {}

void SsaoPass::geometryPass(const CameraRef&) {}

void SsaoPass::runSsao(const glm::mat4&) {}
