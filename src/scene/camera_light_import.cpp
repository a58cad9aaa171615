#include "scene/camera_light_import.h"
