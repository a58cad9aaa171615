#include "scene/mesh_import.h"
