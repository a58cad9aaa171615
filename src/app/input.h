#pragma once
// Keyboard and mouse handlers and mouse look.
