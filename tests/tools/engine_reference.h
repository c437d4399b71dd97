#pragma once

#include "audio_files.h"

// The engine driven directly as the plug-in's float (precision 32) or double (64) callback
// drives it, in one block, after std::srand(seed): the input (mono heard on both sides)
// followed by `silentFrames` of silence. Stereo output.
Audio engineReference(const Audio& input, float select, float reso, float depth, int precision, long long silentFrames,
                      unsigned seed = 1);
