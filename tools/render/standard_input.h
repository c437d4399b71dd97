#pragma once

namespace glimmerfold::render {

// Standard input as a descriptor for libsndfile to read. A file (redirected with <) and a
// pipe carrying a format that libsndfile reads as it arrives (WAV, AIFF, AU, Ogg, MP3) are
// standard input itself. Any other format in a pipe (FLAC, CAF, W64, RF64, ...) is read by
// seeking back, which a pipe cannot do (libsndfile then fails or reads nonsense): it is
// copied into a temporary file first, removed already, so nothing of it outlives the
// program. The caller closes what it gets unless it is standard input (0).
int readableStandardInput();

}  // namespace glimmerfold::render
