#pragma once
// Texture and mesh import from a parsed glTF model.
