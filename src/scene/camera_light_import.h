#pragma once
// Camera and point-light import from a parsed glTF model.
