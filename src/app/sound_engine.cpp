#include "app/sound_engine.h"
