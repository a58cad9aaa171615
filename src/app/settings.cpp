#include "app/settings.h"

bool loadSettings(const std::string&, Settings& out) {
  out = Settings{};
  return true;
}
